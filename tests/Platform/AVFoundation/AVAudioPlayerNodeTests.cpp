#include "AVAudioEngine.h"
#include "AVAudioFile.h"
#include "AVAudioPlayerNode.h"
#include "AudioTestFiles.h"
#include "LongAudioFiles.h"
#include "NSException.h"
#include "NullAudioDevice.h"
#include "OSLog.h"
#include "OfflineStereoRender.h"
#include "PlayerSegmentStream.h"
#include "RealtimeRenderLoop.h"
#include "SignalAnalysis.h"
#include "TestAudioUnits.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

constexpr double kPlayerRate = 44100;

// A player node straight into the output, rendered offline in 512-frame cycles.
class PlayerNode : public ::testing::Test {
protected:
    void SetUp() override {
        auto device = std::make_shared<NullAudioDevice>(kPlayerRate, 256);
        device->setManualPumping(true);
        engine = AVAudioEngine::make(device);
        player = AVAudioPlayerNode::make();
        engine->attach(player);
        engine->connect(player, engine->outputNode(), 0, 0, format);
        engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, format, 512);
        engine->start();
    }
    std::pair<std::vector<float>, std::vector<float>> render(std::size_t frames) {
        return renderStereoOffline(*engine, format, frames);
    }
    static std::shared_ptr<AVAudioPCMBuffer> buffer(const std::vector<float>& samples, AVAudioChannelCount channels = 1) {
        auto b = AVAudioPCMBuffer::make(*AVAudioFormat::standardFormat(kPlayerRate, channels), AVAudioFrameCount(samples.size()));
        b->setFrameLength(AVAudioFrameCount(samples.size()));
        for (AVAudioChannelCount c = 0; c < channels; ++c) std::copy(samples.begin(), samples.end(), b->floatChannelData()[c]);
        return b;
    }
    static std::vector<float> ramp(std::size_t frames) {
        std::vector<float> r(frames);
        for (std::size_t i = 0; i < frames; ++i) r[i] = float(i + 1) / float(frames);
        return r;
    }

    AVAudioFormat format = TestAudioUnits::stereo(kPlayerRate);
    std::shared_ptr<AVAudioEngine> engine;
    std::shared_ptr<AVAudioPlayerNode> player;
};

// A buffer or a file segment given a sample time starts at that frame of the player's timeline, which begins at
// the first cycle after play; each completes once, after its last frame was rendered, with its callback type.
TEST_F(PlayerNode, BuffersAndSegmentsStartAtTheirSampleTimeAndCompleteOnce) {
    AudioTestFiles::ScratchFolder folder("player-node");
    const auto path = folder / "tone.wav";
    AudioTestFiles::writeTone(path, {kPlayerRate, 1, 4000, 440, 0.5}, 32, true);
    auto file = AVAudioFile::makeForReading(path);
    const auto tone = AudioTestFiles::toneChannel({kPlayerRate, 1, 4000, 440, 0.5}, 0);

    for (bool segment : {false, true}) {
        SCOPED_TRACE(segment ? "segment" : "buffer");
        SetUp();
        render(1024);  // the player's timeline starts where playing starts, not at the engine's 0
        std::atomic<int> completions{0};
        std::atomic<int> type{-1};
        auto done = [&](AVAudioPlayerNodeCompletionCallbackType t) { type = int(t); ++completions; };
        const auto at = AVAudioTime::make(int64_t(700), kPlayerRate);
        if (segment)
            player->scheduleSegment(file, 100, 2000, at, AVAudioPlayerNodeCompletionCallbackType::dataRendered, done);
        else
            player->scheduleBuffer(buffer(std::vector<float>(tone.begin() + 100, tone.begin() + 2100)), at,
                                   AVAudioPlayerNodeBufferOptions::none,
                                   AVAudioPlayerNodeCompletionCallbackType::dataRendered, done);
        player->play();
        auto [left, right] = render(2800);
        EXPECT_TRUE(SignalAnalysis::isSilent(SignalAnalysis::slice(left, 0, 700)));
        for (std::size_t i = 0; i < 2000; i += 97) {
            EXPECT_NEAR(left[700 + i], tone[100 + i], 1e-6) << i;
            EXPECT_EQ(right[700 + i], left[700 + i]);  // a mono item feeds both sides
        }
        EXPECT_TRUE(SignalAnalysis::isSilent(SignalAnalysis::slice(left, 2700, 100)));
        EXPECT_TRUE(waitFor([&] { return completions == 1; })) << "the segment's completion never came";
        render(1024);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(type, int(AVAudioPlayerNodeCompletionCallbackType::dataRendered));
    }
}

// Items scheduled without a time follow each other with no gap; a looping buffer repeats with no step at the
// join (a sine of whole cycles stays the continuous sine) and never completes on its own.
TEST_F(PlayerNode, UntimedItemsFollowOnAndALoopJoinsWithoutAStep) {
    const auto first = ramp(300);
    player->scheduleBuffer(buffer(first), nullptr, AVAudioPlayerNodeBufferOptions::none,
                           AVAudioPlayerNodeCompletionCallbackType::dataRendered, nullptr);
    // 441 frames: four cycles of 400 Hz.
    const auto cycle = SignalAnalysis::sine(400, kPlayerRate, 441, 0.5);
    std::atomic<int> loopDone{0};
    player->scheduleBuffer(buffer(std::vector<float>(cycle.begin(), cycle.end())), nullptr,
                           AVAudioPlayerNodeBufferOptions::loops, AVAudioPlayerNodeCompletionCallbackType::dataRendered,
                           [&](AVAudioPlayerNodeCompletionCallbackType) { ++loopDone; });
    player->play();
    auto [left, right] = render(300 + 441 * 20);
    for (std::size_t i = 0; i < 300; ++i) ASSERT_FLOAT_EQ(left[i], first[i]);
    const auto continuous = SignalAnalysis::sine(400, kPlayerRate, 441 * 20, 0.5);
    double worst = 0;
    for (std::size_t i = 0; i < continuous.size(); ++i) worst = std::max(worst, double(std::fabs(left[300 + i] - continuous[i])));
    EXPECT_LT(worst, 1e-5);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(loopDone, 0);
    player->stop();
    EXPECT_EQ(loopDone, 1);
}

// An interrupting buffer replaces what plays from the next cycle on; the replaced item completes.
TEST_F(PlayerNode, InterruptsReplaceWhatIsScheduled) {
    std::atomic<int> replaced{0}, later{0};
    player->scheduleBuffer(buffer(std::vector<float>(44100, 0.25f)), nullptr, AVAudioPlayerNodeBufferOptions::none,
                           AVAudioPlayerNodeCompletionCallbackType::dataRendered,
                           [&](AVAudioPlayerNodeCompletionCallbackType) { ++replaced; });
    player->scheduleBuffer(buffer(std::vector<float>(512, 0.75f)), nullptr, AVAudioPlayerNodeBufferOptions::none,
                           AVAudioPlayerNodeCompletionCallbackType::dataRendered,
                           [&](AVAudioPlayerNodeCompletionCallbackType) { ++later; });
    player->play();
    EXPECT_EQ(render(1024).first[1023], 0.25f);
    player->scheduleBuffer(buffer(std::vector<float>(44100, 0.5f)), nullptr,
                           AVAudioPlayerNodeBufferOptions::loops | AVAudioPlayerNodeBufferOptions::interrupts,
                           AVAudioPlayerNodeCompletionCallbackType::dataRendered, nullptr);
    auto left = render(2048).first;
    EXPECT_EQ(left[0], 0.5f);
    EXPECT_EQ(left[2047], 0.5f);
    EXPECT_TRUE(waitFor([&] { return replaced == 1 && later == 1; })) << "the replaced segment's and the later one's completions never both came";
}

// Stopping drops what waits and runs every pending completion before it returns; the node falls silent, and a new
// play starts the timeline at 0 again.
TEST_F(PlayerNode, StopFiresPendingCompletionsAndSilences) {
    std::atomic<int> completions{0};
    for (int i = 0; i < 3; ++i)
        player->scheduleBuffer(buffer(std::vector<float>(4096, 0.5f)), nullptr, AVAudioPlayerNodeBufferOptions::none,
                               AVAudioPlayerNodeCompletionCallbackType::dataRendered,
                               [&](AVAudioPlayerNodeCompletionCallbackType) { ++completions; });
    player->play();
    render(1024);
    player->stop();
    EXPECT_EQ(completions, 3);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(SignalAnalysis::isSilent(render(1024).first));
    player->scheduleBuffer(buffer(std::vector<float>(64, 0.5f)), AVAudioTime::make(int64_t(10), kPlayerRate),
                           AVAudioPlayerNodeBufferOptions::none, AVAudioPlayerNodeCompletionCallbackType::dataRendered,
                           nullptr);
    player->play();
    EXPECT_EQ(SignalAnalysis::onset(render(512).first, 0.1), 10u);
}

// Player time counts from the first cycle after play; node and player times convert both ways (sample and host).
TEST_F(PlayerNode, PlayerAndNodeTimesConvertBothWays) {
    EXPECT_FALSE(player->playerTimeForNodeTime(AVAudioTime::make(int64_t(5), kPlayerRate)));
    render(1536);
    player->play();
    render(1024);
    auto last = player->lastRenderTime();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->sampleTime(), 2048);
    auto playerTime = player->playerTimeForNodeTime(last);
    ASSERT_TRUE(playerTime);
    EXPECT_EQ(playerTime->sampleTime(), 512);
    EXPECT_EQ(playerTime->sampleRate(), kPlayerRate);
    auto back = player->nodeTimeForPlayerTime(AVAudioTime::make(int64_t(44100), kPlayerRate));
    ASSERT_TRUE(back && back->isHostTimeValid());
    EXPECT_EQ(back->sampleTime(), 1536 + 44100);
    EXPECT_NEAR(AVAudioTime::secondsForHostTime(back->hostTime() - last->hostTime()), (1536 + 44100 - 2048) / kPlayerRate, 1e-6);
    EXPECT_EQ(player->playerTimeForNodeTime(back)->sampleTime(), 44100);
    player->stop();
    EXPECT_FALSE(player->nodeTimeForPlayerTime(AVAudioTime::make(int64_t(0), kPlayerRate)));
}

// Volume scales and pan balances the node's own output, whatever it feeds; float samples only.
TEST_F(PlayerNode, VolumeAndPanShapeTheOutputAndOnlyFloatBuffersPlay) {
    player->setVolume(0.5f);
    player->setPan(-1.0f);
    EXPECT_EQ(player->volume(), 0.5f);
    EXPECT_EQ(player->pan(), -1.0f);
    player->scheduleBuffer(buffer(std::vector<float>(512, 0.8f), 2), nullptr, AVAudioPlayerNodeBufferOptions::none,
                           AVAudioPlayerNodeCompletionCallbackType::dataRendered, nullptr);
    player->play();
    auto [left, right] = render(512);
    EXPECT_FLOAT_EQ(left[100], 0.4f);
    EXPECT_EQ(right[100], 0.0f);
    auto ints = AVAudioPCMBuffer::make(*AVAudioFormat::make(AVAudioCommonFormat::pcmFormatInt16, kPlayerRate, 1, false), 16);
    EXPECT_THROW(player->scheduleBuffer(ints, nullptr, AVAudioPlayerNodeBufferOptions::none,
                                        AVAudioPlayerNodeCompletionCallbackType::dataRendered, nullptr),
                 NSException);
}

// The frames of channel 0 from `first` that differ from the pattern file's, counted.
std::size_t patternMismatches(const std::vector<float>& out, std::size_t from, std::size_t count, int64_t fileFrame) {
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < count; ++i) wrong += out[from + i] != LongAudioFiles::patternValue(fileFrame + int64_t(i), 0);
    return wrong;
}

// A segment far longer than the read-ahead ring plays every frame of the file at its place; what was read ahead is
// held only while the segment is scheduled, and stopping frees it with the completion told the item was cut short.
TEST_F(PlayerNode, ALongSegmentStreamsThroughTheRingAndStoppingFreesIt) {
    AudioTestFiles::ScratchFolder folder("player-stream");
    const auto path = folder / "pattern.wav";
    const int64_t frames = int64_t(kPlayerRate) * 20;
    LongAudioFiles::writePatternWav(path, kPlayerRate, 1, frames);
    auto file = AVAudioFile::makeForReading(path);

    std::atomic<int> completions{0};
    std::atomic<bool> cutShort{true};
    player->scheduleSegment(file, 1000, AVAudioFrameCount(frames), nullptr,
                            AVAudioPlayerNodeCompletionCallbackType::dataRendered,
                            [&](AVAudioPlayerNodeCompletionCallbackType, bool shortened) {
                                cutShort = shortened;
                                ++completions;
                            });
    const std::size_t ring = std::size_t(AVAudioPlayerNode::kReadAheadSeconds * kPlayerRate) * sizeof(float);
    EXPECT_EQ(player->readAheadBytes(), ring);
    player->play();
    auto left = render(std::size_t(frames - 1000) + 2048).first;
    EXPECT_EQ(patternMismatches(left, 0, std::size_t(frames - 1000), 1000), 0u);  // the segment runs to the file's end
    EXPECT_TRUE(SignalAnalysis::isSilent(SignalAnalysis::slice(left, std::size_t(frames - 1000), 2048)));
    EXPECT_TRUE(waitFor([&] { return completions == 1; })) << "the segment's completion never came";
    EXPECT_FALSE(cutShort);
    EXPECT_EQ(player->readAheadBytes(), 0u);
    EXPECT_EQ(player->underrunFrames(), 0u);

    player->scheduleSegment(file, 0, AVAudioFrameCount(frames), nullptr,
                            AVAudioPlayerNodeCompletionCallbackType::dataRendered,
                            [&](AVAudioPlayerNodeCompletionCallbackType, bool shortened) {
                                cutShort = shortened;
                                ++completions;
                            });
    render(4096);
    EXPECT_EQ(player->readAheadBytes(), ring);
    player->stop();
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(cutShort);
    EXPECT_EQ(player->readAheadBytes(), 0u);
}

// A segment that cannot play is refused when it is scheduled: nothing waits in the node, nothing is read ahead,
// and no completion ever comes for it.
TEST_F(PlayerNode, SegmentsThatCannotPlayAreRefused) {
    AudioTestFiles::ScratchFolder folder("player-refused");
    const auto path = folder / "tone.wav";
    const AudioTestFiles::Tone tone{kPlayerRate, 1, 4000, 440, 0.5};
    struct Case {
        const char* what;
        std::function<void()> spoil;
        AVAudioFramePosition start;
        AVAudioFrameCount frames;
    };
    const std::vector<Case> cases = {
        {"a start past the end", [] {}, 4000, 10},
        {"a negative start", [] {}, -1, 10},
        {"no frames", [] {}, 0, 0},
        {"the file gone", [&] { std::filesystem::remove(path); }, 0, 4000},
        {"the file cut short", [&] { std::filesystem::resize_file(path, 1000); }, 0, 4000},
        {"the file replaced by words", [&] { AudioTestFiles::writeBytes(path, {'n', 'o', 'p', 'e'}); }, 0, 4000},
    };
    std::atomic<int> completions{0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AudioTestFiles::writeTone(path, tone, 16);
        auto file = AVAudioFile::makeForReading(path);
        c.spoil();
        EXPECT_ANY_THROW(player->scheduleSegment(file, c.start, c.frames, nullptr,
                                                 AVAudioPlayerNodeCompletionCallbackType::dataRendered,
                                                 [&](AVAudioPlayerNodeCompletionCallbackType) { ++completions; }));
        EXPECT_EQ(player->readAheadBytes(), 0u);
    }
    player->play();
    EXPECT_TRUE(SignalAnalysis::isSilent(render(2048).first));
    player->stop();
    EXPECT_EQ(completions, 0);
}

// A file that stops being readable while its segment streams (here its data is cut away on disk): the segment
// plays what was read and ends where reading failed, logged, and its completion says it was cut short.
TEST_F(PlayerNode, AReadErrorEndsTheSegmentWhereItHappened) {
    AudioTestFiles::ScratchFolder folder("player-read-error");
    const auto path = folder / "pattern.wav";
    const int64_t frames = int64_t(kPlayerRate) * 20;
    LongAudioFiles::writePatternWav(path, kPlayerRate, 1, frames);
    OSLogCapture capture;
    std::atomic<int> completions{0};
    std::atomic<bool> cutShort{false};
    player->scheduleSegment(AVAudioFile::makeForReading(path), 0, AVAudioFrameCount(frames), nullptr,
                            AVAudioPlayerNodeCompletionCallbackType::dataRendered,
                            [&](AVAudioPlayerNodeCompletionCallbackType, bool shortened) {
                                cutShort = shortened;
                                ++completions;
                            });
    player->play();
    auto first = render(std::size_t(kPlayerRate)).first;
    // 8 s are left on disk: more than the reader holds ahead of the first second.
    const int64_t kept = int64_t(kPlayerRate) * 8;
    std::filesystem::resize_file(path, 44 + uint64_t(kept) * 2);
    auto rest = render(std::size_t(frames)).first;
    first.insert(first.end(), rest.begin(), rest.end());

    std::size_t end = 0;
    while (end < first.size() && first[end] != 0.0f) ++end;
    EXPECT_LE(int64_t(end), kept);
    EXPECT_GT(int64_t(end), kept - int64_t(PlayerSegmentStream::kChunkFrames));  // the chunk that failed is lost
    EXPECT_EQ(patternMismatches(first, 0, end, 0), 0u);
    EXPECT_TRUE(SignalAnalysis::isSilent(SignalAnalysis::slice(first, end, first.size() - end)));
    EXPECT_TRUE(waitFor([&] { return completions == 1; })) << "the cut-short segment's completion never came";
    EXPECT_TRUE(cutShort);
    bool logged = false;
    for (const auto& entry : capture.entries()) logged = logged || entry.text.find("failed") != std::string::npos;
    EXPECT_TRUE(logged);
}

// Real-time rendering never waits for the disk: while the reader is held (a disk that does not answer), every
// cycle renders at once, the frames not read play as silence and are counted, and the line about it is logged
// once. Once the reader goes on, the segment plays on at its place in time.
TEST(PlayerNodeRealtime, ASlowDiskGivesCountedSilenceAndNeverHoldsTheRender) {
    AudioTestFiles::ScratchFolder folder("player-slow-disk");
    const auto path = folder / "pattern.wav";
    const int64_t frames = int64_t(kPlayerRate) * 10;
    LongAudioFiles::writePatternWav(path, kPlayerRate, 1, frames);
    // The disk's gate outlives the node: its reader thread may be in the hook until the node goes.
    std::mutex mutex;
    std::condition_variable changed;
    int reads = 0;
    bool open = false, watchdogOpened = false;
    auto device = std::make_shared<NullAudioDevice>(kPlayerRate, 256);
    device->setManualPumping(true);
    auto engine = AVAudioEngine::make(device);
    auto player = AVAudioPlayerNode::make();
    const auto format = TestAudioUnits::stereo(kPlayerRate);
    engine->attach(player);
    engine->connect(player, engine->outputNode(), 0, 0, format);
    RealtimeRenderLoop loop(engine, format);
    OSLogCapture capture;

    // The disk answers two chunks, then nothing until the gate opens (a watchdog opens it should a render hang).
    player->setBeforeSegmentRead([&] {
        std::unique_lock lock(mutex);
        ++reads;
        changed.notify_all();
        if (reads > 2) changed.wait(lock, [&] { return open; });
    });
    auto openGate = [&](bool byWatchdog) {
        std::lock_guard lock(mutex);
        if (!open) watchdogOpened = byWatchdog;
        open = true;
        changed.notify_all();
    };
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(30), [&] { return open; })) {
            lock.unlock();
            openGate(true);
        }
    });

    player->scheduleSegment(AVAudioFile::makeForReading(path), 0, AVAudioFrameCount(frames), nullptr,
                            AVAudioPlayerNodeCompletionCallbackType::dataRendered, AVAudioPlayerNodeCompletionHandler());
    {
        std::unique_lock lock(mutex);
        // The reader is held now (or the watchdog opened the gate, which fails the test below).
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return reads > 2; }))
            << "the reader never came for its third chunk";
    }
    player->play();
    const std::size_t cycles = 100;
    std::vector<float> out;
    for (std::size_t i = 0; i < cycles; ++i) {
        EXPECT_EQ(loop.renderOnce(), AVAudioEngineManualRenderingStatus::success);
        out.insert(out.end(), loop.left.begin(), loop.left.end());
    }
    const std::size_t read = 2 * PlayerSegmentStream::kChunkFrames;
    EXPECT_EQ(patternMismatches(out, 0, read, 0), 0u);
    EXPECT_TRUE(SignalAnalysis::isSilent(SignalAnalysis::slice(out, read, out.size() - read)));
    EXPECT_EQ(player->underrunFrames(), out.size() - read);

    openGate(false);
    watchdog.join();
    EXPECT_FALSE(watchdogOpened) << "a render cycle waited for the disk";
    // The reader skips what was missed and reads on from where the render is: the sound comes back in its place.
    // (Rendering runs faster than the reader may on a loaded machine: a frame is its own sample or, still missing,
    // silence; never another frame's.)
    std::size_t heard = 0, misplaced = 0;
    for (std::size_t cycle = cycles; cycle < cycles + 400 && heard < 20 * loop.left.size(); ++cycle) {
        ASSERT_EQ(loop.renderOnce(), AVAudioEngineManualRenderingStatus::success);
        for (std::size_t i = 0; i < loop.left.size(); ++i) {
            if (loop.left[i] == 0.0f) continue;
            ++heard;
            misplaced += loop.left[i] != LongAudioFiles::patternValue(int64_t(cycle * loop.left.size() + i), 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GE(heard, 20 * loop.left.size());
    EXPECT_EQ(misplaced, 0u);
    EXPECT_TRUE(waitFor([&] {
        int lines = 0;
        for (const auto& entry : capture.entries()) lines += entry.text.find("did not keep up") != std::string::npos;
        return lines == 1;
    })) << "the player never said once that it did not keep up";
    player->stop();
}

}  // namespace
