#include "AudioTestFiles.h"
#include "FileManager.h"
#include "MachTime.h"
#include "OfflineChainRig.h"
#include "SXClipRecorder.h"
#include "SonorixEngineFixture.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr double kRecorderRate = 44100;
constexpr uint32_t kBuffer = SXClipRecorder::kTapBufferSize;

double seconds(double frames) { return frames / kRecorderRate; }

std::filesystem::path folderOf(const URL& url) { return url.fileSystemPath().lexically_normal().parent_path(); }

// What one clip's completion saw, read while the file still existed.
struct RecordingOutcome {
    std::optional<ClipRecordingResult> result;
    std::vector<std::vector<float>> samples;  // the file's channels
    int calls = 0;
};

// A recorder on a node that has rendered (so that its clock can start), fed by hand with tap buffers whose
// samples are their global frame index / 65536 (and the negated value on a second channel). The host clock
// stands still, so that the recorder's position stays at the start however slowly the test runs.
class SXClipRecorderTest : public SonorixEngineFixture {
protected:
    void SetUp() override {
        SonorixEngineFixture::SetUp();
        MachTestClock::set(mach_absolute_time());
        rig.emplace();
        source = rig->source(0.25f);
        rig->play(source);
        rig->render(512);
        recorder = SXClipRecorder::make(source);
        recorder->start(AVAudioTime::make(int64_t(0), kRecorderRate));
    }
    void TearDown() override {
        recorder.reset();
        rig.reset();
        MachTestClock::useSystemClock();
        SonorixEngineFixture::TearDown();
    }

    void feed(int64_t firstFrame, uint32_t channels = 1) {
        auto format = *AVAudioFormat::standardFormat(kRecorderRate, channels);
        auto buffer = AVAudioPCMBuffer::make(format, kBuffer);
        buffer->setFrameLength(kBuffer);
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < kBuffer; ++i)
                buffer->floatChannelData()[c][i] = (c == 0 ? 1.0f : -1.0f) * float(firstFrame + i) / 65536.0f;
        recorder->handleTapBuffer(buffer, AVAudioTime::make(firstFrame, kRecorderRate));
    }

    SXClipRecorder::Completion recordInto(RecordingOutcome& outcome) {
        return [&outcome](const ClipRecordingResult& result) {
            ++outcome.calls;
            outcome.result = result;
            if (result.recording() && std::filesystem::exists(result.recording()->url.fileSystemPath()))
                outcome.samples = AudioTestFiles::readAll(result.recording()->url.fileSystemPath()).channels;
        };
    }

    static std::vector<float> frames(int64_t first, int64_t count) {
        std::vector<float> values(static_cast<std::size_t>(count));
        for (int64_t i = 0; i < count; ++i) values[std::size_t(i)] = float(first + i) / 65536.0f;
        return values;
    }
    static std::optional<ClipRecordingError::Case> errorCase(const RecordingOutcome& outcome) {
        auto* error = outcome.result ? dynamic_cast<const ClipRecordingError*>(outcome.result->error().get()) : nullptr;
        if (!error) return std::nullopt;
        return error->errorCase();
    }

    std::optional<OfflineChainRig> rig;
    std::shared_ptr<SXNode> source;
    std::shared_ptr<SXClipRecorder> recorder;
};

TEST_F(SXClipRecorderTest, RequestsWithANegativeStartNoDurationOrAnEndAlreadyPassedAreRefused) {
    recorder->setPosition(2);
    struct Case {
        double time, duration;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case c : {Case{-1, 1}, Case{0, 0}, Case{0, -1}, Case{nan, 1}, Case{0, nan}, Case{0, 2}, Case{1, 0.5}}) {
        try {
            recorder->recordClip(c.time, c.duration, nullptr, [](const ClipRecordingResult&) {});
            ADD_FAILURE() << c.time << " + " << c.duration << " was taken";
        } catch (const ClipRecordingError& error) {
            EXPECT_EQ(error.errorCase(), ClipRecordingError::invalidParameters);
            EXPECT_EQ(error.localizedDescription(), "Invalid Parameters");
        }
    }
    EXPECT_FALSE(recorder->isRecording());
    recorder->recordClip(1, 1.5, nullptr, [](const ClipRecordingResult&) {});
    EXPECT_TRUE(recorder->isRecording());
}

// A clip inside one buffer gets exactly its frames; one ending on a buffer's last frame ends with that buffer;
// one whose start has passed starts at the first buffer that reaches it. The file lies in the private temporary
// folder and is gone once the completion has returned.
TEST_F(SXClipRecorderTest, ClipsAreCutAtTheirStartAndEndFramesAndDeliveredOnce) {
    struct Case {
        const char* what;
        double startFrame, endFrame;
        int64_t firstBuffer, buffers;
        int64_t firstFrame, count;
    };
    const Case cases[] = {
        {"inside one buffer", 300, 400, 256, 1, 300, 100},
        {"ending on a buffer's last frame", 0, 512, 0, 2, 0, 512},
        {"over three buffers", 100, 700, 0, 3, 100, 600},
        {"start already passed", 0, 1000, 512, 2, 512, 488},
    };
    for (const auto& c : cases) {
        RecordingOutcome outcome;
        std::vector<std::pair<AVAudioFrameCount, int64_t>> tapped;
        recorder->recordClip(
            seconds(c.startFrame), seconds(c.endFrame - c.startFrame),
            [&](const std::shared_ptr<AVAudioPCMBuffer>& buffer, const std::shared_ptr<AVAudioTime>& time) {
                tapped.emplace_back(buffer->frameLength(), time->sampleTime());
            },
            recordInto(outcome));
        for (int64_t b = 0; b < c.buffers; ++b) feed(c.firstBuffer + b * kBuffer);
        EXPECT_FALSE(recorder->isRecording()) << c.what;
        ASSERT_EQ(outcome.calls, 1) << c.what;
        ASSERT_TRUE(outcome.result->isClip()) << c.what;
        const auto& clip = *outcome.result->recording();
        EXPECT_DOUBLE_EQ(clip.startTime, seconds(double(c.firstFrame))) << c.what;
        EXPECT_NEAR(clip.duration, seconds(double(c.count)), 1e-12) << c.what;
        ASSERT_EQ(outcome.samples.size(), 1u) << c.what;
        EXPECT_EQ(outcome.samples[0], frames(c.firstFrame, c.count)) << c.what;
        EXPECT_EQ(folderOf(clip.url), folderOf(FileManager::defaultManager().temporaryDirectory().appendingPathComponent("x")))
            << c.what;
        EXPECT_EQ(clip.url.pathExtension(), "caf");
        EXPECT_FALSE(std::filesystem::exists(clip.url.fileSystemPath())) << c.what;
        // The tap callback saw each trimmed buffer, the first at the clip's own start.
        ASSERT_FALSE(tapped.empty()) << c.what;
        EXPECT_EQ(tapped.front().second, c.firstFrame) << c.what;
        int64_t total = 0;
        for (auto& [length, time] : tapped) total += length;
        EXPECT_EQ(total, c.count) << c.what;
        feed(c.firstBuffer + c.buffers * kBuffer);  // a later buffer reaches no finished clip
        EXPECT_EQ(outcome.calls, 1) << c.what;
    }
}

// A write that fails (here: the node's format changed under the clip) ends the clip with that error, never as a
// success; the frames recorded before come with it, and the file is still removed.
TEST_F(SXClipRecorderTest, AFailingWriteIsReportedWithTheClipRecordedSoFar) {
    RecordingOutcome outcome;
    recorder->recordClip(0, seconds(2048), nullptr, recordInto(outcome));
    feed(0);
    feed(256, 2);
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.result->isClip());
    ASSERT_TRUE(outcome.result->error());
    ASSERT_TRUE(outcome.result->recording());
    EXPECT_NEAR(outcome.result->recording()->duration, seconds(256), 1e-12);
    ASSERT_EQ(outcome.samples.size(), 1u);
    EXPECT_EQ(outcome.samples[0], frames(0, 256));
    EXPECT_FALSE(std::filesystem::exists(outcome.result->recording()->url.fileSystemPath()));
    EXPECT_FALSE(recorder->isRecording());
}

// A gap in the tap's time inside a clip (frames the tap dropped when its thread fell behind) ends the clip there
// with a timing error and the frames before the gap: audio from both sides is never joined. So too when the clip's
// end falls inside the gap, where no buffer would ever reach it.
TEST_F(SXClipRecorderTest, AGapInsideAClipEndsItWithATimingErrorAndWhatCameBefore) {
    for (int64_t end : {2048, 700}) {
        SCOPED_TRACE(end);
        const int64_t base = end == 2048 ? 0 : 4096;  // the second case later on the same clock
        RecordingOutcome outcome;
        recorder->recordClip(seconds(double(base + 100)), seconds(double(end - 100)), nullptr, recordInto(outcome));
        feed(base);
        feed(base + 256);
        feed(base + 1024);  // frames 512 ... 1023 never came
        ASSERT_EQ(outcome.calls, 1);
        EXPECT_EQ(errorCase(outcome), ClipRecordingError::timingError);
        ASSERT_TRUE(outcome.result->recording());
        ASSERT_EQ(outcome.samples.size(), 1u);
        EXPECT_EQ(outcome.samples[0], frames(base + 100, 412));
        EXPECT_FALSE(recorder->isRecording());
    }
}

TEST_F(SXClipRecorderTest, StopEndsEveryPendingClipWithItsCallbackAfterEachCompletion) {
    RecordingOutcome started, untouched;
    std::vector<std::string> order;
    recorder->recordClip(0, seconds(4096), nullptr, [&](const ClipRecordingResult& r) {
        recordInto(started)(r);
        order.push_back("started");
    });
    recorder->recordClip(seconds(3000), seconds(100), nullptr, [&](const ClipRecordingResult& r) {
        recordInto(untouched)(r);
        order.push_back("untouched");
    });
    feed(0);
    feed(256);
    recorder->stop([&] { order.push_back("callback"); });
    EXPECT_EQ(order, (std::vector<std::string>{"started", "callback", "untouched", "callback"}));
    ASSERT_TRUE(started.result && started.result->isClip());
    EXPECT_EQ(started.samples[0], frames(0, 512));
    EXPECT_EQ(errorCase(untouched), ClipRecordingError::clipIsEmpty);
    EXPECT_FALSE(recorder->isStarted());

    // Stopped: a stop does nothing at all; a later start ends the clips whose end has passed.
    int calls = 0;
    recorder->stop([&] { ++calls; });
    EXPECT_EQ(calls, 0);
    recorder->setPosition(10);
    RecordingOutcome passed;
    recorder->stopRecording(std::nullopt);  // nothing pending: no change
    recorder->setPosition(1);
    recorder->recordClip(1, 2, nullptr, recordInto(passed));
    recorder->setPosition(5);
    recorder->start(AVAudioTime::make(int64_t(0), kRecorderRate));
    EXPECT_EQ(errorCase(passed), ClipRecordingError::timingError);
    EXPECT_TRUE(recorder->isStarted());
}

TEST_F(SXClipRecorderTest, StopRecordingEndsThePendingClipsAndCallsBackOnTheMainQueueAfterTheLast) {
    int called = 0;
    recorder->stopRecording(std::nullopt, [&] { ++called; });
    EXPECT_EQ(called, 1);  // nothing pending: at once

    RecordingOutcome first, second;
    recorder->recordClip(0, 10, nullptr, recordInto(first));
    recorder->recordClip(seconds(100), 10, nullptr, recordInto(second));
    recorder->stopRecording(seconds(600), [&] { ++called; });
    feed(0);
    feed(256);
    EXPECT_EQ(first.calls, 0);
    feed(512);
    EXPECT_EQ(first.samples[0], frames(0, 600));
    EXPECT_EQ(second.samples[0], frames(100, 500));
    EXPECT_EQ(called, 1);
    DispatchQueue::main().drain();
    EXPECT_EQ(called, 2);
}

TEST_F(SXClipRecorderTest, ARecorderNobodyKeepsGoesAwayAndRemovesItsTap) {
    auto output = source->outputNode();
    ASSERT_TRUE(output->tapOnBus(0));
    std::weak_ptr<SXClipRecorder> weak = recorder;
    recorder.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(output->tapOnBus(0));
}

// Through a real tap: the node's output rendered offline reaches the clip's file with its level and length.
TEST_F(SXClipRecorderTest, RecordsAClipOfAnOfflineRenderThroughTheTap) {
    recorder.reset();
    auto live = SXClipRecorder::make(source);
    live->start();
    std::atomic<int> calls{0};
    std::vector<float> samples;
    double duration = 0;
    live->recordClip(0.05, 0.1, nullptr, [&](const ClipRecordingResult& result) {
        if (result.isClip()) {
            samples = AudioTestFiles::readAll(result.recording()->url.fileSystemPath()).channels.at(0);
            duration = result.recording()->duration;
        }
        ++calls;
    });
    // In steps the tap's thread keeps up with, so that no frame is dropped on the way: each once the tap's thread
    // has taken the one before.
    const auto tap = source->outputNode()->tapOnBus(0);
    ASSERT_NE(tap, nullptr);
    for (int step = 0; step < 7; ++step) {
        rig->render(2048);
        ASSERT_TRUE(waitFor([&] { return tap->waitingFrames() < tap->bufferSize(); })) << "the tap's handler never took the frames waiting";
    }
    EXPECT_EQ(tap->droppedFrames(), 0u);
    ASSERT_TRUE(waitFor([&] { return calls.load() > 0; })) << "the recorder's completion never came";
    EXPECT_EQ(calls.load(), 1);
    EXPECT_NEAR(duration, 0.1, 1.0 / kRecorderRate);
    ASSERT_FALSE(samples.empty());
    for (float v : samples) ASSERT_FLOAT_EQ(v, 0.25f);
}

}  // namespace
