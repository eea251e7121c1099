// A framework graph from end to end: a generator on the framework's Audio Unit bases with a ramped gain,
// made for a node and joined to the manager's engine, through an SXMixer into SXManager's output, rendered
// offline. Level, ramp shape and event timing are read back from what the engine rendered.
#include "AUParameterHelpers.h"
#include "AVAudioPCMBuffer.h"
#include "SXAudioUnitInstantiation.h"
#include "SXComponent.h"
#include "SXConnectionOperator.h"
#include "SXMixer.h"
#include "SXNode.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"
#include "TestGainGeneratorUnit.h"

#include <algorithm>
#include <vector>

namespace {

constexpr AVAudioFrameCount kFrames = 2048;

class FrameworkGraphEndToEnd : public SonorixEngineFixture {
protected:
    void SetUp() override {
        SonorixEngineFixture::SetUp();
        registerComponent<TestGainGenerator>();
        SXAudioUnitInstantiation::instantiate(componentDescriptionOf<TestGainGenerator>(),
                                              [&](std::shared_ptr<AVAudioUnit> u) { avUnit = u; });
        ASSERT_TRUE(avUnit);
        unit = std::dynamic_pointer_cast<TestGainGeneratorUnit>(avUnit->auAudioUnit());
        generator = std::make_shared<SXNode>(avUnit, false);  // already attached by the instantiation

        engine = SXManager::engine();
        engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, SXSettings::audioFormat(),
                                          4096);
        mixer = SXMixer::make();
        generator >> mixer;
        mixer->setVolume(0.5);
        SXManager::setOutput(mixer);
        SXManager::start();
        buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), kFrames);
    }

    // One render call; the left channel, with the right one checked equal.
    std::vector<float> render() {
        EXPECT_EQ(engine->renderOffline(kFrames, *buffer), AVAudioEngineManualRenderingStatus::success);
        const float* l = buffer->floatChannelData()[0];
        const float* r = buffer->floatChannelData()[1];
        EXPECT_TRUE(std::equal(l, l + kFrames, r));
        return {l, l + kFrames};
    }

    std::shared_ptr<AVAudioUnit> avUnit;
    std::shared_ptr<TestGainGeneratorUnit> unit;
    std::shared_ptr<SXNode> generator;
    std::shared_ptr<SXMixer> mixer;
    std::shared_ptr<AVAudioEngine> engine;
    std::shared_ptr<AVAudioPCMBuffer> buffer;
};

TEST_F(FrameworkGraphEndToEnd, LevelRampAndEventTimingSurviveTheWholeGraph) {
    // A constant 1 at unity gain, halved by the mixer.
    auto steady = render();
    EXPECT_EQ(SignalAnalysis::peak(steady), 0.5);
    EXPECT_NEAR(SignalAnalysis::rms(steady), 0.5, 1e-7);

    // A tree parameter change glides over the kernel's ramp duration (10 ms = 441 frames), in 8-frame steps.
    unit->setParameterImmediatelyWithAddress(TestGainDSP::rampDurationAddress, 0.01f);
    parameterForKey(*unit->parameterTree(), "gain")->setValue(2.0f);
    auto ramp = render();
    EXPECT_LT(ramp.front(), 0.51f);
    EXPECT_TRUE(std::is_sorted(ramp.begin(), ramp.end()));
    EXPECT_NEAR(ramp[220], 0.75, 0.02);  // halfway through the glide, halfway between 0.5 and 1
    for (std::size_t i = 0; i + 8 <= 440; i += 8) {
        EXPECT_TRUE(std::all_of(ramp.begin() + i, ramp.begin() + i + 8, [&](float s) { return s == ramp[i]; }))
            << "the gain holds for each 8-frame step, at " << i;
    }
    auto settled = std::find(ramp.begin(), ramp.end(), 1.0f) - ramp.begin();
    EXPECT_GE(settled, 432);
    EXPECT_LE(settled, 448);
    EXPECT_TRUE(std::all_of(ramp.begin() + 448, ramp.end(), [](float s) { return s == 1.0f; }));

    // A scheduled jump to silence lands at its sample time, 1000 frames into the next call.
    unit->scheduleParameterBlock()(engine->manualRenderingSampleTime() + 1000, 0, TestGainDSP::gainAddress, 0.0f);
    auto jump = render();
    EXPECT_TRUE(std::all_of(jump.begin(), jump.begin() + 1000, [](float s) { return s == 1.0f; }));
    EXPECT_TRUE(SignalAnalysis::isSilent(std::vector<float>(jump.begin() + 1000, jump.end())));
    EXPECT_TRUE(SignalAnalysis::isSilent(render()));
}

}  // namespace
