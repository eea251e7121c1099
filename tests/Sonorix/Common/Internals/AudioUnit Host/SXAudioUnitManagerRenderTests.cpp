// The host between a tone generator and the framework's output, rendered offline: the internal effects it
// inserts shape the sound (a low-pass, then a reverb's tail), and removing them gives the dry tone back.
#include "AudioUnitHostTestSupport.h"
#include "OfflineChainRig.h"
#include "SXMixer.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace AudioUnitHostTest;

// The analysis calls are given this constant, so the test first checks that the framework runs at
// the same rate.
constexpr double kManagerRate = 44100;
// One tone on each side of the ladder's 1000 Hz cutoff. Both complete whole cycles in a one-second
// window, 200 and 5000 of them, so measuring one isn't disturbed by the other.
constexpr double kLow = 200, kHigh = 5000;

class SXAudioUnitManagerRender : public SonorixEngineFixture {};

// A burst of white noise (a fixed sequence, half scale) for its first frames after allocation, then silence.
class ShortNoiseBurstUnit : public AUAudioUnit {
public:
    // A quarter of a second at 44100 frames per second.
    static constexpr AUAudioFrameCount burstFrames = 11025;
    static AudioComponentDescription description() { return describe(kAudioUnitType_Generator, "nbst"); }

    ShortNoiseBurstUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions o) : AUAudioUnit(d, o) {
        outputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::output,
                                             {AUAudioUnitBus::make(TestAudioUnits::stereo(kManagerRate))});
    }
    std::shared_ptr<AUAudioUnitBusArray> outputBusses() override { return outputs_; }
    // Puts position and generator back to the start, so every allocation plays the same burst
    // again. The base class's allocation and the reset both happen while `change` is alive.
    void allocateRenderResources() override {
        const RenderResourcesChange change(*this);
        AUAudioUnit::allocateRenderResources();
        played_ = 0;
        state_ = 1;
    }
    AUInternalRenderBlock internalRenderBlock() override {
        // The block works on the unit's own counters through `this`, so the burst carries on over
        // buffer borders and the unit must outlive the block.
        return [this](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frames, int64_t,
                      AudioBufferList* out, const AURenderEvent*, const AURenderPullInputBlock&) -> OSStatus {
            for (AUAudioFrameCount f = 0; f < frames; ++f, ++played_) {
                float sample = 0;
                // The generator steps only during the burst; after it the sample keeps its 0.
                if (played_ < burstFrames) {
                    state_ = state_ * 1664525u + 1013904223u;
                    // Scales 24 bits to half scale: 0 gives -0.5, 2^23 gives 0.5 * (0.5 * 2 - 1) =
                    // 0, and the top value stays just below 0.5.
                    sample = 0.5f * (float(state_ >> 8) / float(1u << 24) * 2 - 1);
                }
                for (UInt32 b = 0; b < out->mNumberBuffers; ++b) static_cast<float*>(out->mBuffers[b].mData)[f] = sample;
            }
            return noErr;
        };
    }

private:
    std::shared_ptr<AUAudioUnitBusArray> outputs_;
    AUAudioFrameCount played_ = 0;
    uint32_t state_ = 1;
};

TEST_F(SXAudioUnitManagerRender, ALowPassAndAReverbShapeTheToneAndRemovingThemGivesTheDryToneBack) {
    ASSERT_EQ(SXSettings::audioFormat().sampleRate(), kManagerRate);
    OfflineChainRig rig;
    // Equal levels, so any difference between the tones later is the effects' doing. Together they
    // peak at 0.5 at most, well inside full scale.
    auto low = rig.source(0.25f, kLow), high = rig.source(0.25f, kHigh);
    // Changes both generators directly and leaves the chain as it is, so the input can fall silent
    // while the effects keep running.
    auto setLevel = [&](float level) {
        for (auto& tone : {low, high})
            std::dynamic_pointer_cast<TestGainGeneratorUnit>(tone->avAudioUnit()->auAudioUnit())
                ->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, level);
    };
    auto tones = SXMixer::make({low, high});
    auto output = SXMixer::make();
    rig.play(output);

    auto manager = SXAudioUnitManager::make();
    bool listed = false;
    manager->requestEffects([&](auto) { listed = true; });
    // Effects are looked up by name among those available, and createEffect gives none while that
    // list is empty. So the list must arrive before anything is inserted.
    ASSERT_TRUE(waitOnMain([&] { return listed; })) << "the effects asked for never came";
    manager->connectEffects(tones, SXManager::output());

    const std::size_t second = std::size_t(kManagerRate);
    // Measured through the connected host while it holds no effects. This is the reference for the
    // end of the test.
    auto dry = rig.render(second);
    const double dryLow = SignalAnalysis::toneAmplitude(dry, kLow, kManagerRate);
    const double dryHigh = SignalAnalysis::toneAmplitude(dry, kHigh, kManagerRate);
    ASSERT_GT(dryLow, 0.1);
    // Checks that the tones really start out equal; only then does the ratio after the effects
    // speak for the ladder alone.
    ASSERT_NEAR(dryHigh / dryLow, 1.0, 0.01);

    // Index 0 is the ladder and index 1 the reverb, so the low-pass and the tail can be checked in
    // one chain.
    manager->insertAudioUnit("SXMoogLadder", 0);
    manager->insertAudioUnit("SXZitaReverb", 1);
    ASSERT_EQ(manager->effectsCount(), 2);
    rig.render(2 * second);  // the reverb fills up
    auto wet = rig.render(second);
    const double wetLow = SignalAnalysis::toneAmplitude(wet, kLow, kManagerRate);
    const double wetHigh = SignalAnalysis::toneAmplitude(wet, kHigh, kManagerRate);
    // Keeps the ratio below meaningful: with the low tone almost gone it would compare noise with
    // noise.
    ASSERT_GT(wetLow, 1e-3);
    // The ladder at 1 kHz takes the 5 kHz tone far down against the 200 Hz one.
    EXPECT_LT(SignalAnalysis::decibels(wetHigh / wetLow), -30.0);

    // Silence in: the reverb rings on, where the dry path stops at once.
    setLevel(0);
    auto tail = rig.render(second / 2);
    const double steady = SignalAnalysis::rms(wet);
    // Looks at 0.1 s to 0.25 s after the input stopped, frames 4410 to 11025. Skipping the first
    // tenth keeps what was still on its way through the chain out of the measurement.
    const double ringing = SignalAnalysis::rms(SignalAnalysis::slice(tail, second / 10, second / 4));
    EXPECT_GT(ringing, 0.1 * steady);
    EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [](float s) { return std::isfinite(s); }));

    // Removing index 0 doesn't move the reverb down: it is still removed as index 1, and only both
    // calls together bring the count to 0.
    manager->removeEffect(0, true);
    manager->removeEffect(1, true);
    EXPECT_EQ(manager->effectsCount(), 0);
    // The generators are still at level 0, so silence here shows that the reverb's tail went away
    // with its unit.
    EXPECT_TRUE(SignalAnalysis::isSilent(rig.render(second / 10)));
    setLevel(0.25f);
    auto back = rig.render(second);
    EXPECT_NEAR(SignalAnalysis::toneAmplitude(back, kLow, kManagerRate), dryLow, 0.01 * dryLow);
    EXPECT_NEAR(SignalAnalysis::toneAmplitude(back, kHigh, kManagerRate), dryHigh, 0.01 * dryHigh);
    // The two tone measurements can't see other frequencies. Comparing the overall level as well
    // catches anything left over between them.
    EXPECT_NEAR(SignalAnalysis::rms(back), SignalAnalysis::rms(dry), 0.01 * SignalAnalysis::rms(dry));
    manager->dispose();
}

TEST_F(SXAudioUnitManagerRender, EveryInternalEffectAloneInTheChainRendersANoiseBurstAndItsTailCleanly) {
    // Registered once, ahead of the loop. Each pass resets the framework and then instantiates
    // from this registration.
    AUAudioUnit::registerSubclass<ShortNoiseBurstUnit>(ShortNoiseBurstUnit::description(), "Host: Noise Burst", 1);
    for (const auto& name : SXAudioUnitManager::internalAudioUnits()) {
        SCOPED_TRACE(name);
        // Comes before the rig and the nodes of the pass, which have to be built on the state
        // after the reset.
        SXManager::resetForTesting();
        OfflineChainRig rig;
        std::shared_ptr<AVAudioUnit> noise;
        // A new source for each pass. The handler is expected to have run on return, since `noise`
        // goes straight into a node.
        AVAudioUnit::instantiate(ShortNoiseBurstUnit::description(), 0, [&](auto u, std::exception_ptr) { noise = u; });
        auto source = std::make_shared<SXNode>(noise, true);
        auto output = SXMixer::make();
        rig.play(output);

        auto manager = SXAudioUnitManager::make(1);
        bool listed = false;
        manager->requestEffects([&](auto) { listed = true; });
        ASSERT_TRUE(waitOnMain([&] { return listed; })) << "the effects asked for never came";
        manager->connectEffects(source, output);
        manager->insertAudioUnit(name, 0);
        if (name == "SXPeakLimiter") {  // listed, but the table builds nothing for it
            EXPECT_EQ(manager->effectsCount(), 0);
            continue;
        }
        // A failure here ends the whole loop, not just this pass; the trace above tells which
        // effect it was.
        ASSERT_EQ(manager->effectsCount(), 1);

        // Two seconds: 0.25 s of burst and 1.75 s for the tail to die away.
        const auto frames = std::size_t(2 * kManagerRate);
        auto channels = rig.renderChannels(frames);
        for (const auto& channel : channels) {
            ASSERT_EQ(channel.size(), frames);
            // Finds the first bad sample, so the message can give its frame. The check doesn't
            // stop the test, so both channels are reported.
            auto bad = std::find_if(channel.begin(), channel.end(), [](float s) {
                return !std::isfinite(s) || std::fpclassify(s) == FP_SUBNORMAL;
            });
            EXPECT_EQ(bad, channel.end()) << "at frame " << (bad - channel.begin());
        }
        manager->dispose();
    }
}

}  // namespace
