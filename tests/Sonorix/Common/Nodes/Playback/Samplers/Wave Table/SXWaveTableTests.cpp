#include "FileManager.h"
#include "SonorixEngineFixture.h"
#include "WaveTableRig.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

class SXWaveTableTest : public SonorixEngineFixture {
protected:
    void TearDown() override {
        for (const auto& url : files) FileManager::defaultManager().removeItem(URL::fileURLWithPath(url));
        SonorixEngineFixture::TearDown();
    }

    // A file whose frames hold their own index (scaled), the second channel the negated index.
    std::shared_ptr<SXAudioFile> rampFile(uint32_t frames, uint32_t channels = 1, float scale = 1) {
        // The temporary folder is shared by the tests running side by side, each in a process of its own.
        SXAudioFile::ChannelData data(channels, std::vector<float>(frames));
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < frames; ++i) data[c][i] = (c == 1 ? -scale : scale) * float(i) / 8192.0f;
        auto written = SXAudioFile::createFileFromFloats(data, SXAudioFile::BaseDirectory::temp,
                                                         "wave-table-" + std::to_string(::getpid()) + "-" +
                                                             std::to_string(files.size()));
        const auto url = written->url();
        written.reset();
        files.push_back(url);
        return SXAudioFile::makeForReading(url);
    }

    // The node's unit rendered directly; values scaled back to frame indices.
    std::vector<std::vector<float>> render(SXWaveTable& node, uint32_t frames) {
        if (!renderer) renderer.emplace(*node.internalAU());
        auto out = renderer->render(frames);
        for (auto& channel : out)
            for (auto& v : channel) v *= 8192.0f;
        return out;
    }
    std::vector<float> left(SXWaveTable& node, uint32_t frames) { return render(node, frames)[0]; }

    std::vector<std::filesystem::path> files;
    std::optional<OperationUnitRender> renderer;
};

TEST_F(SXWaveTableTest, MadeWithAFileItPlaysTheWholeFileWhateverPointsItWasGiven) {
    int completions = 0, loads = 0;
    auto node = SXWaveTable::make(rampFile(600), 100, 200, 1, 1, 0, [&] { ++completions; }, [&] { ++loads; });
    ASSERT_TRUE(node->internalAU());
    EXPECT_EQ(node->startPoint(), 0u);
    EXPECT_EQ(node->endPoint(), 600u);
    EXPECT_EQ(node->loopStartPoint(), 0u);
    EXPECT_EQ(node->loopEndPoint(), 600u);
    EXPECT_EQ(node->size(), 600u);
    EXPECT_EQ(node->originalSampleRate(), 44100.0);
    EXPECT_EQ(loads, 1);
    node->start();
    EXPECT_TRUE(node->isStarted());
    EXPECT_EQ(left(*node, 600), rampFrom(0, 1, 600));
    EXPECT_EQ(completions, 0);
    left(*node, 1);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(node->isStarted());
}

// A node comes only from make(), with its unit: there is no node without one.
static_assert(!std::is_default_constructible_v<SXWaveTable>);

// A maximumSamples whose doubled count would wrap the unit's 32-bit size is refused (the node stays unsized, as
// with 0), and the first file loaded sizes the table as it would have.
TEST_F(SXWaveTableTest, AMaximumSamplesPastTheTablesRangeLeavesTheNodeUnsized) {
    for (uint32_t maximum : {uint32_t(1) << 31, (uint32_t(1) << 31) + 5}) {
        SCOPED_TRACE(maximum);
        capture.clear();
        auto node = SXWaveTable::make(nullptr, 0, 0, 1, 1, maximum);
        EXPECT_TRUE(logged("too large for a wave table"));
        EXPECT_EQ(node->size(), 0u);
        EXPECT_EQ(node->internalAU()->size(), SXWaveTable::make()->internalAU()->size());  // as made unsized
        node->load(rampFile(600));
        EXPECT_EQ(node->internalAU()->size(), 600u);
        node->start();
        EXPECT_EQ(left(*node, 600), rampFrom(0, 1, 600));
        renderer.reset();  // it renders this node's unit
    }
}

// A file read as integers is converted to floats on load: it plays its samples, not silence.
TEST_F(SXWaveTableTest, AFileReadInAnotherSampleTypeIsConvertedOnLoad) {
    auto floats = rampFile(600);
    auto ints = std::make_shared<SXAudioFile>(floats->url(), AVAudioCommonFormat::pcmFormatInt16, true);
    auto node = SXWaveTable::make(ints);
    EXPECT_EQ(node->size(), 600u);
    node->start();
    const auto out = left(*node, 600);
    const auto expected = rampFrom(0, 1, 600);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], expected[i], 0.5) << i;  // 16-bit steps
    EXPECT_GT(out[599], 590);
}

TEST_F(SXWaveTableTest, StereoFilesPlayEachChannelAndOtherChannelCountsAreRefused) {
    auto node = SXWaveTable::make(rampFile(300, 2));
    node->setStartPoint(10);
    node->start();
    const auto out = render(*node, 4);
    EXPECT_EQ(out[0], rampFrom(10, 1, 4));
    EXPECT_EQ(out[1], rampFrom(-10, -1, 4));

    node->load(rampFile(100, 3));
    EXPECT_TRUE(logged("SXWaveTable currently only supports mono or stereo samples"));
    EXPECT_EQ(node->size(), 300u);
}

// The table is sized once (here by maximumSamples): a shorter file loads, a longer one is refused and the
// loaded one goes on playing.
TEST_F(SXWaveTableTest, AFileLongerThanTheTableIsRefusedAndTheLoadedOneStays) {
    int loads = 0;
    auto node = SXWaveTable::make(nullptr, 0, 0, 1, 1, 1000, [] {}, [&] { ++loads; });
    EXPECT_EQ(node->size(), 1000u);
    EXPECT_FALSE(node->originalSampleRate());
    node->load(rampFile(500, 1, 2));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(node->size(), 500u);
    node->load(rampFile(1500));
    EXPECT_TRUE(logged("do not fit the table"));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(node->size(), 500u);
    EXPECT_EQ(node->endPoint(), 500u);
    EXPECT_EQ(node->internalAU()->size(), 1000u);
    node->start();
    EXPECT_EQ(left(*node, 500), rampFrom(0, 2, 500));
}

TEST_F(SXWaveTableTest, PlayVariantsClampTheirPointsToTheSample) {
    struct Case {
        const char* what;
        double rate;
        void (*play)(SXWaveTable&);
        float first;
        int step;
        std::size_t played;
    };
    const Case cases[] = {
        {"from", 1, [](SXWaveTable& n) { n.play(uint32_t(300)); }, 300, 1, 99},
        {"from, length past the end", 1, [](SXWaveTable& n) { n.play(uint32_t(350), uint32_t(500)); }, 350, 1, 50},
        {"from, length", 1, [](SXWaveTable& n) { n.play(uint32_t(100), uint32_t(20)); }, 100, 1, 20},
        {"from and length overflowing", 1,
         [](SXWaveTable& n) { n.play(std::numeric_limits<uint32_t>::max() - 5, uint32_t(100)); }, 0, 1, 0},
        {"from, backwards: the points bound it", -1, [](SXWaveTable& n) { n.play(uint32_t(300)); }, 399, -1, 399},
        {"from to, backwards: from `to` down to `from`", -1,
         [](SXWaveTable& n) { n.playFromTo(uint32_t(100), uint32_t(200)); }, 200, -1, 100},
    };
    for (const auto& c : cases) {
        renderer.reset();
        auto node = SXWaveTable::make(rampFile(400));
        node->setEndPoint(399);
        node->setRate(c.rate);
        c.play(*node);
        const auto out = left(*node, uint32_t(c.played) + 2);
        EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + long(c.played)), rampFrom(c.first, c.step, c.played))
            << c.what;
        EXPECT_EQ(out[c.played + 1], 0.0f) << c.what;
        EXPECT_FALSE(node->isStarted()) << c.what;
        // The one-shot points went with that playback; a stop clears them too.
        node->play(uint32_t(50), uint32_t(1));
        node->stop();
        node->start();
        EXPECT_EQ(left(*node, 1)[0], c.rate > 0 ? 0.0f : 399.0f) << c.what;
    }
}

TEST_F(SXWaveTableTest, PointsBeyondTheSampleReachTheUnitClampedAndTheNodeKeepsThemAsGiven) {
    int loops = 0;
    auto node = SXWaveTable::make(rampFile(400));
    node->setLoopCallback([&] { ++loops; });
    node->setStartPoint(390);
    node->setEndPoint(5000);
    node->setLoopStartPoint(380);
    node->setLoopEndPoint(9000);
    node->setLoopEnabled(true);
    EXPECT_EQ(node->endPoint(), 5000u);
    node->start();
    // 390 ... 399, then the loop 380 ... 399: both ends clamped to the sample's 400 frames.
    const auto out = left(*node, 30);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 10), rampFrom(390, 1, 10));
    EXPECT_EQ(std::vector<float>(out.begin() + 10, out.end()), rampFrom(380, 1, 20));
    EXPECT_EQ(loops, 1);
    EXPECT_EQ(left(*node, 1)[0], 380.0f);
    EXPECT_EQ(loops, 2);
}

// Before the unit is set up rate and volume go straight to it; afterwards through its parameters, ramped.
TEST_F(SXWaveTableTest, RateAndVolumeGoThroughTheParametersOnceTheUnitIsSetUp) {
    auto node = SXWaveTable::make(rampFile(4000));
    node->setVolume(0.5);
    node->setRate(2);
    node->start();
    EXPECT_EQ(left(*node, 3), rampFrom(0, 1, 3));  // 0, 2, 4 at half volume
    auto tree = node->internalAU()->parameterTree();
    EXPECT_EQ(tree->parameterWithAddress(SXWaveTableDSPKernel::rateAddress)->value(), 2.0f);
    node->setRate(1);
    node->setVolume(1);
    left(*node, 64);
    EXPECT_EQ(tree->parameterWithAddress(SXWaveTableDSPKernel::rateAddress)->value(), 1.0f);
    EXPECT_EQ(tree->parameterWithAddress(SXWaveTableDSPKernel::volumeAddress)->value(), 1.0f);
    const auto out = left(*node, 2);
    EXPECT_FLOAT_EQ(out[1] - out[0], 1.0f);
    EXPECT_GT(node->normalizedPosition(), 0.0);
    EXPECT_NEAR(node->position(), node->normalizedPosition() * 4000, 1e-6);
}

}  // namespace
