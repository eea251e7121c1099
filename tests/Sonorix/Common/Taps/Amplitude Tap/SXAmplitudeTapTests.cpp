#include "SXAmplitudeTap.h"

#include "OfflineChainRig.h"
#include "SonorixEngineFixture.h"
#include "WaitFor.h"

#include <cmath>
#include <memory>

namespace {

using SXAmplitudeTapTest = SonorixEngineFixture;

// Renders (in the engine's stereo format, whatever the settings say by then) until the tap has measured
// something: its buffers come on a thread of their own.
bool renderUntilMeasured(const SXAmplitudeTap& tap) {
    auto buffer = AVAudioPCMBuffer::make(*AVAudioFormat::standardFormat(44100, 2), OfflineChainRig::kBlock);
    return waitFor([&] {
        SXManager::engine()->renderOffline(OfflineChainRig::kBlock, *buffer);
        return tap.leftAmplitude() > 0;
    });
}

// A constant 0.5 reads 0.5 on both sides; a full-scale sine 0.707. Before start and after stop all read 0.
TEST_F(SXAmplitudeTapTest, MeasuresTheRootMeanSquareOfEachSide) {
    struct Case {
        float level, frequency;
        double expected;
    };
    for (const Case& c : {Case{0.5f, 0, 0.5}, Case{1.0f, 441, std::sqrt(0.5)}}) {
        TearDown();
        SetUp();
        OfflineChainRig rig;
        auto source = rig.source(c.level, c.frequency);
        rig.play(source);
        auto tap = SXAmplitudeTap::make(source, 4410);
        EXPECT_FALSE(tap->isStarted());
        rig.render(4410);
        EXPECT_EQ(tap->amplitude(), 0.0f);
        tap->start();
        ASSERT_TRUE(renderUntilMeasured(*tap)) << "the tap never measured the left channel";
        EXPECT_NEAR(tap->leftAmplitude(), c.expected, 1e-3);
        ASSERT_TRUE(waitFor([&] { return tap->rightAmplitude() > 0; })) << "the tap never measured the right channel";
        EXPECT_NEAR(tap->rightAmplitude(), c.expected, 1e-3);
        EXPECT_NEAR(tap->amplitude(), c.expected, 1e-3);
        tap->stop();
        EXPECT_FALSE(tap->isStarted());
        EXPECT_EQ(tap->leftAmplitude(), 0.0f);
        EXPECT_EQ(tap->amplitude(), 0.0f);
        EXPECT_EQ(source->avAudioUnitOrNode()->tapOnBus(0), nullptr);
    }
}

// A one-channel buffer updates the left level only (the mean is then half of it); a three-channel one keeps two
// levels and never writes past them.
TEST_F(SXAmplitudeTapTest, KeepsTwoLevelsWhateverTheChannelCount) {
    for (AVAudioChannelCount channels : {1u, 3u}) {
        TearDown();
        SetUp();
        OfflineChainRig rig;
        auto source = rig.source(0.5f);
        rig.play(source);
        SXSettings::setChannelCount(channels);  // the tap's format
        auto tap = SXAmplitudeTap::make(source, 1024);
        tap->start();
        ASSERT_TRUE(renderUntilMeasured(*tap)) << channels;
        EXPECT_NEAR(tap->leftAmplitude(), 0.5, 1e-3) << channels;
        if (channels == 1) {
            EXPECT_EQ(tap->rightAmplitude(), 0.0f);
            EXPECT_NEAR(tap->amplitude(), 0.25, 1e-3);
        } else {
            ASSERT_TRUE(waitFor([&] { return tap->rightAmplitude() > 0; })) << "the tap never measured the right channel";
            EXPECT_NEAR(tap->rightAmplitude(), 0.5, 1e-3);
        }
        tap->stop();
    }
}

// However the tap is started, moved to another bus or another input, exactly one tap is installed; the same
// input again changes nothing; no input leaves it stopped and silent. An input in no engine is logged.
TEST_F(SXAmplitudeTapTest, OneTapStaysInstalledThroughStartsAndChanges) {
    OfflineChainRig rig;
    auto first = rig.source(0.5f);
    auto second = rig.source(0.25f);
    rig.play(first);
    SXManager::engine()->attach(second->avAudioUnitOrNode());
    auto tap = SXAmplitudeTap::make(first, 1024);
    tap->start();
    tap->start();
    const auto firstNode = first->avAudioUnitOrNode(), secondNode = second->avAudioUnitOrNode();
    const auto installed = firstNode->tapOnBus(0);
    ASSERT_NE(installed, nullptr);
    tap->start();
    EXPECT_EQ(firstNode->tapOnBus(0), installed);

    tap->setBus(1);
    EXPECT_EQ(firstNode->tapOnBus(0), nullptr);
    EXPECT_NE(firstNode->tapOnBus(1), nullptr);
    tap->setInput(first);
    EXPECT_NE(firstNode->tapOnBus(1), nullptr);
    tap->setInput(second);
    EXPECT_EQ(firstNode->tapOnBus(1), nullptr);
    EXPECT_NE(secondNode->tapOnBus(1), nullptr);
    EXPECT_TRUE(tap->isStarted());
    tap->setInput(nullptr);
    EXPECT_FALSE(tap->isStarted());
    EXPECT_EQ(secondNode->tapOnBus(1), nullptr);
    EXPECT_EQ(tap->amplitude(), 0.0f);

    auto loose = std::make_shared<SXNode>(AVAudioNode::make(), false);
    capture.clear();
    tap->setInput(loose);
    tap->start();
    EXPECT_TRUE(logged("The tapped node isn't attached to the engine"));
    EXPECT_TRUE(tap->isStarted());
    tap->dispose();
    EXPECT_FALSE(tap->isStarted());
    EXPECT_EQ(tap->input(), nullptr);
}

}  // namespace
