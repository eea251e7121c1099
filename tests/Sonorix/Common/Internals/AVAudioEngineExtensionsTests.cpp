/*
 * Exercises offline rendering of an engine's graph into a file, through SXManager::renderToFile
 * and AVAudioEngineExtensions::renderToFile, and the helper that connects two nodes. A typical
 * test puts a sine on the output, renders into a file made by the fixture, then checks the file's
 * contents, the callbacks that ran and the state the engine was left in. Past the start of a
 * render, success and failure share one end state: stopped and out of manual rendering mode. A bad
 * duration is refused earlier, with the engine still running. Samples are read back through a
 * second file object, so the writer is released or closed first.
 */
#include "AVAudioEngine+Extensions.h"

#include "AVAudioFile.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"
#include "TestSineSource.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <limits>
#include <unistd.h>
#include <vector>

namespace {

class AVAudioEngineExtensionsTest : public SonorixEngineFixture {
protected:
    // The process id and the test name keep paths apart when several test processes run at once.
    void SetUp() override {
        SonorixEngineFixture::SetUp();
        path = std::filesystem::temp_directory_path() /
               ("sx-engine-render-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav");
    }
    // Removing a path that was never created is not an error, so tests that write no file need no
    // special case.
    void TearDown() override {
        std::filesystem::remove(path);
        SonorixEngineFixture::TearDown();
    }

    // A 441 Hz sine of 0.5 on the air, the engine running on its device (pumped once when asked).
    void playSine(bool pump = true) {
        SXManager::setOutput(makeTestSineSource(0.5f, 441));
        SXManager::start();
        // Without the pump the generator has not advanced, which a sample-for-sample comparison
        // with a fresh generator depends on.
        if (pump) device()->pump();
    }
    std::shared_ptr<AVAudioFile> makeFile() {
        return AVAudioFile::makeForWriting(path, SXSettings::audioFormat().settings());
    }
    // Opens the file anew, reads all of it and returns the samples of one channel.
    std::vector<float> readBack(AVAudioChannelCount channel) {
        AVAudioFile file(path);
        // The capacity is kept at 1 or more so that an empty file still gets a buffer; the result
        // is sized by frameLength, so it comes back empty all the same.
        auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), AVAudioFrameCount(std::max<int64_t>(1, file.length())));
        file.read(*buffer);
        const float* data = buffer->floatChannelData()[channel];
        return {data, data + buffer->frameLength()};
    }

    std::filesystem::path path;
};

// A duration whose frame count truncates to exactly `frames`.
double secondsFor(double frames) { return std::nextafter(frames / 44100.0, 1.0); }

// The file holds exactly what a manual render of the same graph gives: a fresh generator renders it by hand.
TEST_F(AVAudioEngineExtensionsTest, WritesWhatAManualRenderOfTheSameGraphGives) {
    playSine(false);
    auto file = makeFile();
    int prerenders = 0;
    std::vector<double> progress;
    SXManager::renderToFile(*file, 4096, secondsFor(10240), [&] {
        ++prerenders;
        EXPECT_TRUE(SXManager::engine()->isInManualRenderingMode());
        EXPECT_TRUE(SXManager::engine()->isRunning());
    }, [&](double p) { progress.push_back(p); });
    EXPECT_EQ(prerenders, 1);
    // Progress is the share of frames done after each block: 10240 frames in blocks of 4096 are
    // 4096, 4096 and 2048, so 4096/10240 = 0.4, then 0.8, then 1.0.
    EXPECT_EQ(progress, (std::vector<double>{0.4, 0.8, 1.0}));
    auto engine = SXManager::engine();
    EXPECT_FALSE(engine->isRunning());
    EXPECT_FALSE(engine->isInManualRenderingMode());
    file.reset();

    // The first generator was advanced by the render, so a new one is needed for the reference to
    // start at the same phase.
    SXManager::setOutput(makeTestSineSource(0.5f, 441));
    engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, SXSettings::audioFormat(), 4096);
    engine->start();
    auto buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), 4096);
    std::vector<std::vector<float>> reference(2);
    // The same split into blocks as the render above, the last one short.
    for (AVAudioFrameCount frames : {4096u, 4096u, 2048u}) {
        ASSERT_EQ(engine->renderOffline(frames, *buffer), AVAudioEngineManualRenderingStatus::success);
        for (int c = 0; c < 2; ++c)
            reference[c].insert(reference[c].end(), buffer->floatChannelData()[c], buffer->floatChannelData()[c] + frames);
    }
    for (AVAudioChannelCount c = 0; c < 2; ++c) {
        auto written = readBack(c);
        ASSERT_EQ(written.size(), 10240u);
        // Exact equality is meant: both renders run the same graph, and the file must not alter a
        // sample.
        EXPECT_EQ(written, reference[c]);
    }
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(reference[0], 44100), 441, 2);
    // A sine of amplitude 0.5 has an RMS of 0.5/√2, about 0.354; this rules out two renders that
    // agree only because both are silent.
    EXPECT_NEAR(SignalAnalysis::rms(reference[0]), 0.5 / std::sqrt(2.0), 0.01);
}

// Zero is a valid duration: the engine is switched, started and stopped again and prerender runs,
// but no block is rendered, so progress is not called.
TEST_F(AVAudioEngineExtensionsTest, ZeroSecondsOnlyCyclesTheEngine) {
    playSine();
    auto file = makeFile();
    bool prerendered = false, progressed = false;
    AVAudioEngineExtensions::renderToFile(*SXManager::engine(), *file, 512, 0, [&] { prerendered = true; },
                                          [&](double) { progressed = true; });
    EXPECT_TRUE(prerendered);
    EXPECT_FALSE(progressed);
    EXPECT_EQ(file->length(), 0);
    EXPECT_FALSE(SXManager::engine()->isRunning());
    EXPECT_FALSE(SXManager::engine()->isInManualRenderingMode());
}

TEST_F(AVAudioEngineExtensionsTest, AFileAlreadyPastTheTargetGetsNothing) {
    playSine();
    auto file = makeFile();
    // The duration sets the file's total length, not an amount to add: 5000 frames already exceed
    // the target of 4410, so nothing is rendered or written.
    auto buffer = AVAudioPCMBuffer::make(file->processingFormat(), 5000);
    buffer->setFrameLength(5000);
    file->write(*buffer);
    bool progressed = false;
    SXManager::renderToFile(*file, 1024, secondsFor(4410), nullptr, [&](double) { progressed = true; });
    EXPECT_EQ(file->length(), 5000);
    EXPECT_FALSE(progressed);
}

TEST_F(AVAudioEngineExtensionsTest, RefusesBadDurationsWithoutTouchingTheEngine) {
    playSine();
    auto file = makeFile();
    // -1e-9 would truncate to 0 frames, so the sign has to be judged on the seconds; NaN fails
    // every ordered comparison, so a bare "less than zero" test would let it through; 1e300 is
    // finite but its frame count fits no integer type.
    for (double seconds : {-1.0, -1e-9, std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(seconds);
        bool called = false;
        try {
            SXManager::renderToFile(*file, 512, seconds, [&] { called = true; });
            ADD_FAILURE() << "rendered";
        } catch (const NSError& e) {
            EXPECT_EQ(e.domain(), "AVAudioEngine ext");
            EXPECT_EQ(e.code(), 1);
            EXPECT_EQ(e.stringValue(NSLocalizedDescriptionKey), "Seconds needs to be a positive value");
        }
        EXPECT_FALSE(called);
        EXPECT_TRUE(SXManager::engine()->isRunning());
        EXPECT_FALSE(SXManager::engine()->isInManualRenderingMode());

        // This overload returns false and fills the error instead of throwing, and must also
        // accept a null error pointer.
        std::optional<NSError> error;
        EXPECT_FALSE(SXManager::renderToFile(*file, 512, seconds, &error, nullptr, nullptr));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->stringValue(NSLocalizedDescriptionKey), "Seconds needs to be a positive value");
        EXPECT_FALSE(SXManager::renderToFile(*file, 512, seconds, nullptr, nullptr, nullptr));
    }
    EXPECT_EQ(file->length(), 0);

    // The refusals leave the file and the engine usable: the same pair now renders 1000 frames,
    // and the error stays empty on success.
    std::optional<NSError> error;
    EXPECT_TRUE(SXManager::renderToFile(*file, 512, secondsFor(1000), &error, nullptr, nullptr));
    EXPECT_FALSE(error);
    EXPECT_EQ(file->length(), 1000);
}

TEST_F(AVAudioEngineExtensionsTest, AnEngineThatCannotRenderOfflineThrowsThroughTheCall) {
    playSine();
    auto file = makeFile();
    // A maximum of 0 frames is refused by the engine when switching modes.
    EXPECT_THROW(SXManager::renderToFile(*file, 0, 1.0), NSError);
    EXPECT_EQ(file->length(), 0);
}

// A render that fails midway (here the engine is stopped under it) is reported, and leaves the engine out
// of manual rendering.
TEST_F(AVAudioEngineExtensionsTest, ARenderErrorIsReportedAndTheEngineRestored) {
    playSine();
    auto file = makeFile();
    auto engine = SXManager::engine();
    try {
        // Prerender runs after the engine has started and before the first block, so stopping here
        // makes the very first render call fail and the file stays empty.
        SXManager::renderToFile(*file, 512, secondsFor(4096), [&] { engine->stop(); });
        ADD_FAILURE() << "rendered";
    } catch (const NSError& e) {
        EXPECT_EQ(e.domain(), "AVAudioEngine ext");
        EXPECT_EQ(e.stringValue(NSLocalizedDescriptionKey), "renderToFile render error");
    }
    EXPECT_EQ(file->length(), 0);
    EXPECT_FALSE(engine->isInManualRenderingMode());
    std::optional<NSError> error;
    EXPECT_FALSE(SXManager::renderToFile(*file, 512, secondsFor(4096), &error, [&] { engine->stop(); }, nullptr));
    ASSERT_TRUE(error);
}

// A write that fails midway (here the file is closed under the render after its first block) is thrown as the
// file's error and leaves the engine as a render error does: stopped, out of manual rendering, the first block kept.
TEST_F(AVAudioEngineExtensionsTest, AWriteErrorIsReportedAndTheEngineRestoredLikeARenderError) {
    playSine();
    auto file = makeFile();
    auto engine = SXManager::engine();
    int writes = 0;
    try {
        // Progress runs once a block is written, so closing the file here lets block one through
        // and makes the write of block two fail.
        SXManager::renderToFile(*file, 512, secondsFor(4096), nullptr, [&](double) {
            ++writes;
            file->close();
        });
        ADD_FAILURE() << "rendered";
    } catch (const NSError& e) {
        // The file's error is passed on as it is, not wrapped in the domain used for render
        // errors.
        EXPECT_NE(e.domain(), "AVAudioEngine ext");
    }
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(engine->isInManualRenderingMode());
    EXPECT_FALSE(engine->isRunning());
    EXPECT_EQ(readBack(0).size(), 512u);
}

// Whatever else fails past the start (no buffer can be made, the caller's prerender or progress throws) reaches
// the caller as it was thrown, and leaves the engine as a finished render does: stopped, out of manual rendering.
TEST_F(AVAudioEngineExtensionsTest, AFailurePastTheStartReachesTheCallerAndTheEngineIsRestored) {
    struct Case {
        const char* name;
        // The cap in bytes on a single buffer. A block of 512 float frames takes 2048 bytes per
        // channel, so 1024 refuses it, while 1 << 30 leaves it alone.
        std::size_t mostBufferBytes;
        std::function<void()> prerender;
        std::function<void(double)> progress;
        // The expected text, taken from the description of an NSError or from what() of a
        // runtime_error.
        std::string thrown;
        // Frames left in the file: the throwing progress call comes after the first block of 512
        // was written, the other two cases fail before any write.
        std::size_t written;
    };
    const Case cases[] = {
        {"no buffer", 1024, nullptr, nullptr, "Couldn't create buffer in renderToFile", 0},
        {"prerender throws", 1 << 30, [] { throw std::runtime_error("prerender failed"); }, nullptr, "prerender failed", 0},
        {"progress throws", 1 << 30, nullptr, [](double) { throw std::runtime_error("progress failed"); },
         "progress failed", 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SXManager::start();  // nothing but the engine's own mixer, which makes no buffer of the size refused
        auto engine = SXManager::engine();
        auto file = makeFile();
        // Set only once the engine runs and the file exists, so that the render is what meets the
        // cap.
        AVAudioPCMBuffer::setMostBytesForTesting(c.mostBufferBytes);
        // Stays empty when nothing is thrown, which then fails the comparison with the expected
        // text.
        std::string caught;
        try {
            AVAudioEngineExtensions::renderToFile(*engine, *file, 512, secondsFor(4096), c.prerender, c.progress);
        } catch (const NSError& e) {
            caught = e.stringValue(NSLocalizedDescriptionKey).value_or("");
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        EXPECT_EQ(caught, c.thrown);
        // The cap is shared by the whole process, so it is lifted before readBack makes its own
        // buffer and before later cases run.
        AVAudioPCMBuffer::setMostBytesForTesting(std::nullopt);
        EXPECT_FALSE(engine->isInManualRenderingMode());
        EXPECT_FALSE(engine->isRunning());
        file.reset();
        EXPECT_EQ(readBack(0).size(), c.written);
    }
}

// An M4A file written through the engine holds AAC that decodes back to the rendered sine.
TEST_F(AVAudioEngineExtensionsTest, RendersIntoAnAACFile) {
    playSine(false);
    // This path differs from the fixture's WAV path, so TearDown does not cover it and the test
    // removes it at the end.
    const auto m4a = path.parent_path() / (path.stem().string() + ".M4A");
    {
        nlohmann::json settings{{AVFormatIDKey, kAudioFormatMPEG4AAC}, {AVSampleRateKey, 44100}, {AVNumberOfChannelsKey, 2}};
        AVAudioFile file(m4a, settings);
        SXManager::renderToFile(file, 4096, secondsFor(22050));
        // Closing finishes the file before it is opened again for reading.
        file.close();
    }
    AVAudioFile file(m4a);
    EXPECT_EQ(file.fileDataFormat().mFormatID, kAudioFormatMPEG4AAC);
    // AAC is coded in packets of 1024 frames, so the decoded length may differ from 22050; two
    // packets are allowed.
    EXPECT_NEAR(double(file.length()), 22050, 2048);
    auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), AVAudioFrameCount(file.length()));
    file.read(*buffer);
    // Frames 4096 to 16383 lie well away from both ends, where the codec's delay and padding would
    // disturb the measurement.
    const std::vector<float> middle(buffer->floatChannelData()[1] + 4096, buffer->floatChannelData()[1] + 16384);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(middle, 44100), 441, 2);
    EXPECT_NEAR(SignalAnalysis::rms(middle), 0.5 / std::sqrt(2.0), 0.03);
    std::filesystem::remove(m4a);
}

TEST_F(AVAudioEngineExtensionsTest, ConnectsInTheSharedFormat) {
    auto engine = SXManager::engine();
    auto mixer = std::make_shared<AVAudioMixerNode>();
    auto other = std::make_shared<AVAudioMixerNode>();
    engine->attach(mixer);
    engine->attach(other);
    // No format is passed: the helper supplies the shared one, which the mixer's output must then
    // report. Both nodes are attached first, as a connection needs them in the engine.
    AVAudioEngineExtensions::connect(*engine, mixer, other);
    auto point = engine->inputConnectionPoint(other, 0);
    ASSERT_TRUE(point);
    EXPECT_EQ(point->node(), mixer);
    EXPECT_EQ(mixer->outputFormat(0), SXSettings::audioFormat());
}

}  // namespace
