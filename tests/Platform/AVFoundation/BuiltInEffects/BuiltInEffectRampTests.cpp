// A built-in effect's parameter ramp, seen through an effect that plays its two parameters as its two channels.
#include "BuiltInEffect.h"
#include "BuiltInReverb.h"
#include "BuiltInReverb2.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Two values that glide and one marked as moving in steps. The glides start at their minimum, so a
// move to the maximum is easy to compute: level goes from 0 to 1, and frequency grows by a factor
// of 100.
constexpr std::array<BuiltInParameter, 3> kProbeParameters{{
    {0, "level", "", 0.0f, 1.0f, 0.0f},
    {1, "frequency", "Hz", 10.0f, 1000.0f, 10.0f},
    {2, "room", "", 0.0f, 12.0f, 0.0f, true, BuiltInParameter::Motion::steps},
}};

// Makes the ramp audible as plain numbers: the input is ignored, and each output frame holds the
// level in channel 0 and the frequency in channel 1 as they stand at that frame. It therefore
// needs two output channels.
class RampProbe final : public BuiltInEffect {
public:
    RampProbe() : BuiltInEffect(kProbeParameters) {}

    // Set by a test to decide what the effect answers when asked whether it is at rest.
    bool resting = false;
    // Starts at -1, outside the parameter's range of 0 to 12, so it can't be mistaken for a value
    // taken from a rendered block.
    float lastRoom = -1;

    void reset() noexcept override {}
    bool isAtRest() const noexcept override { return resting; }
    void process(const float* const*, float* const* output, uint32_t frameCount) noexcept override {
        // Comes once per block and before the first `value` call, so the frames below are read
        // after the change has been taken up.
        takeParameterChange();
        for (uint32_t i = 0; i < frameCount; ++i) {
            output[0][i] = value(0);
            output[1][i] = value(1);
        }
        lastRoom = value(2);
    }

protected:
    void allocate() override {}
};

// At 4800 frames a second, a ramp of 10 ms is 48 frames.
constexpr double kProbeRate = 4800;
// Six steps of 8 frames. The expected values below rely on the length being a multiple of 8.
constexpr uint32_t kProbeRampFrames = 48;

struct ProbePlayed {
    std::vector<float> level, frequency;
};

// Goes through `render` rather than calling `process` directly. Calls in this file ask for at most
// 96 frames, well under the 512 given to `prepare`.
ProbePlayed playProbe(RampProbe& probe, uint32_t frames) {
    ProbePlayed played{std::vector<float>(frames), std::vector<float>(frames)};
    std::vector<float> silence(frames);
    const float* in[2]{silence.data(), silence.data()};
    float* out[2]{played.level.data(), played.frequency.data()};
    probe.render(in, out, frames);
    return played;
}

// The 16 frames at the end matter: a test's later change then meets an effect that is already
// playing its first values, so there is something to ramp from.
RampProbe& preparedProbe(RampProbe& probe, double rampSeconds) {
    probe.prepare(kProbeRate, 512, 2);
    probe.setParameterRamp(rampSeconds);
    playProbe(probe, 16);  // sounding with the first values
    return probe;
}

}  // namespace

TEST(BuiltInEffectRamp, AChangeWhileSoundingMovesInAStraightLineAndAFrequencyInEqualRatios) {
    RampProbe probe;
    preparedProbe(probe, 0.01);
    probe.setParameter(0, 1.0f);
    probe.setParameter(1, 1000.0f);
    // Twice the ramp's length, so the last frame shows that the values stay on their targets once
    // they have arrived.
    const ProbePlayed played = playProbe(probe, 2 * kProbeRampFrames);
    for (uint32_t i = 0; i < kProbeRampFrames; ++i) {
        SCOPED_TRACE(i);
        // Stepped every 8 frames: each frame holds the value its step reached.
        const float t = float((i / 8 + 1) * 8) / float(kProbeRampFrames);
        EXPECT_NEAR(played.level[i], t, 1e-6);
        // Equal ratios mean that halfway, at t = 0.5, the frequency is 10 * 100^0.5 = 100 Hz, not
        // the 505 Hz of a straight line. The tolerance is relative because the value spans a
        // factor of 100.
        EXPECT_NEAR(played.frequency[i], 10.0 * std::pow(100.0, t), 1e-3 * played.frequency[i]);
    }
    EXPECT_EQ(played.level.back(), 1.0f);
    EXPECT_EQ(played.frequency.back(), 1000.0f);
}

TEST(BuiltInEffectRamp, AValueArrivingOnTheWayGoesOnFromWhereTheRampHasGot) {
    RampProbe probe;
    preparedProbe(probe, 0.01);
    probe.setParameter(0, 1.0f);
    // 24 of the 48 frames are three of the six steps, so the level has got to 0.5.
    const float reached = playProbe(probe, kProbeRampFrames / 2).level.back();
    EXPECT_FLOAT_EQ(reached, 0.5f);
    probe.setParameter(0, 0.0f);
    const ProbePlayed played = playProbe(probe, 2 * kProbeRampFrames);
    // The new ramp takes its full 48 frames from 0.5 down to 0, so its first step gives 0.5 - 0.5
    // * 8/48, about 0.417. Starting from the abandoned target of 1 would give about 0.833, an
    // audible jump.
    EXPECT_NEAR(played.level.front(), reached - reached * 8 / kProbeRampFrames, 1e-6);
    for (uint32_t i = 1; i < played.level.size(); ++i) EXPECT_LE(played.level[i], played.level[i - 1]);
    EXPECT_EQ(played.level.back(), 0.0f);
}

TEST(BuiltInEffectRamp, ValuesArriveAtOnceWithoutARampOrWhileTheEffectIsAtRest) {
    struct Case {
        double rampSeconds;
        bool resting;
    };
    // Each row has one reason not to ramp: no ramp time with the effect sounding, or a ramp time
    // with the effect at rest.
    for (const auto& c : {Case{0, false}, Case{0.01, true}}) {
        SCOPED_TRACE(testing::Message() << c.rampSeconds << " s, resting " << c.resting);
        RampProbe probe;
        preparedProbe(probe, c.rampSeconds);
        probe.resting = c.resting;
        probe.setParameter(0, 1.0f);
        // One frame is enough to tell: a ramp of 48 frames would give a sixth here instead of 1.
        EXPECT_EQ(playProbe(probe, 1).level.front(), 1.0f);
    }
}

TEST(BuiltInEffectRamp, AChoiceChangesAtOnceWhileTheOtherValuesGlide) {
    RampProbe probe;
    preparedProbe(probe, 0.01);
    probe.setParameter(0, 1.0f);
    probe.setParameter(2, 12.0f);
    // Eight frames are a single ramp step, so the level is only a sixth of the way when the
    // stepped value must already be 12.
    const ProbePlayed played = playProbe(probe, 8);
    EXPECT_LT(played.level.back(), 1.0f);
    EXPECT_EQ(probe.lastRoom, 12.0f);
}

// The reverbs' choices step: a room type, a count of reflections. Changed while a reverb sounds under a long
// parameter ramp, such a value is taken at once, so that the reverb sounds from then on as its twin that had the
// same change without a ramp.
TEST(BuiltInEffectRamp, TheReverbsChoicesChangeAtOnceWhateverTheRamp) {
    struct Case {
        const char* name;
        // A factory rather than an instance, since each case needs two separate reverbs of the
        // same type.
        std::function<std::unique_ptr<BuiltInEffect>()> make;
        uint32_t choice;
        float from, to;
    };
    const Case cases[] = {
        {"room type", [] { return std::make_unique<BuiltInReverb>(); }, BuiltInReverb::RoomType, 0, 12},
        {"reflections", [] { return std::make_unique<BuiltInReverb2>(); }, BuiltInReverb2::RandomizeReflections, 1, 1000},
    };
    constexpr uint32_t kBlock = 256;
    const auto noise = SignalAnalysis::noise(kBlock * 64, 7, 0.5f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ramped = c.make(), atOnce = c.make();
        for (auto* reverb : {ramped.get(), atOnce.get()}) {
            reverb->prepare(44100, kBlock, 2);
            reverb->setParameter(c.choice, c.from);
        }
        // The signal of 64 blocks lasts about 0.37 s, so a value that glided over 10 s would still
        // be far from its target at the end and the twins would differ.
        ramped->setParameterRamp(10);
        std::vector<float> rampedLeft(kBlock), rampedRight(kBlock), atOnceLeft(kBlock), atOnceRight(kBlock);
        for (uint32_t block = 0; block * kBlock < noise.size(); ++block) {
            // By now 4096 frames have gone through both reverbs, so the change meets one that is
            // sounding. The blocks before it also show that setting a ramp time alone alters
            // nothing.
            if (block == 16) {
                ramped->setParameter(c.choice, c.to);
                atOnce->setParameter(c.choice, c.to);
            }
            const float* in[2]{noise.data() + block * kBlock, noise.data() + block * kBlock};
            float* rampedOut[2]{rampedLeft.data(), rampedRight.data()};
            float* atOnceOut[2]{atOnceLeft.data(), atOnceRight.data()};
            ramped->render(in, rampedOut, kBlock);
            atOnce->render(in, atOnceOut, kBlock);
            // The comparison is exact, and the assertion ends the test at the first block that
            // differs.
            ASSERT_TRUE(rampedLeft == atOnceLeft && rampedRight == atOnceRight)
                << "the reverb under the ramp sounds otherwise from block " << block << " on";
        }
    }
}
