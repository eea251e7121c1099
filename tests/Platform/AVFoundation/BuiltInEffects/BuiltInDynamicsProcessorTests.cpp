#include "BuiltInDynamicsProcessor.h"
#include "BuiltInEffectTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kRate = 48000;

// Above the threshold the curve closes on threshold + head room exponentially, the head room being its scale:
// an input ln 2 head rooms over the threshold comes out half the head room over it, ln 4 head rooms over gives
// three quarters, and far over gives all of it. Below the threshold nothing changes.
const double ln2 = std::numbers::ln2;

struct Compressor {
    Compressor(float threshold, float headRoom, float masterGain = 0, uint32_t channels = 1) {
        unit.prepare(kRate, 1024, channels);
        unit.setParameter(BuiltInDynamicsProcessor::Threshold, threshold);
        unit.setParameter(BuiltInDynamicsProcessor::HeadRoom, headRoom);
        unit.setParameter(BuiltInDynamicsProcessor::MasterGain, masterGain);
    }
    float meter(uint32_t id) const { return *unit.parameter(id); }

    BuiltInDynamicsProcessor unit;
};

}  // namespace

TEST(BuiltInDynamicsProcessor, GainReductionAboveTheThresholdFollowsTheCurveAndTheMetersShowIt) {
    struct Case {
        float threshold;
        float headRoom;
        float masterGain;
        double inDb;
        double curveDb;  // the level the curve gives, before the master gain
    };
    const Case cases[] = {
        {-20, 5, 0, -40, -40},
        {-20, 5, 0, -20, -20},
        {-20, 5, 0, -20 + 5 * ln2, -17.5},
        {-20, 5, 0, -20 + 5 * 2 * ln2, -16.25},
        {-20, 0.1f, 0, 0, -19.9},
        {-10, 40, 0, -10 + 40 * ln2, 10},
        {-3, 6, 20, -3 + 6 * ln2, 0},
        {0, 5, -6, -12, -12},
        {-40, 20, 6, -40 + 20 * 2 * ln2, -25},
    };
    for (const auto& c : cases) {
        Compressor compressor(c.threshold, c.headRoom, c.masterGain);
        const double amplitude = std::pow(10.0, c.inDb / 20.0);
        // A square wave keeps the peak detector still, so the gain settles exactly.
        const auto out = renderMono(compressor.unit, SignalAnalysis::square(100, kRate, 48000, amplitude));
        const double expectedGainDb = c.curveDb - c.inDb;
        const double outDb = SignalAnalysis::decibels(SignalAnalysis::peak(SignalAnalysis::slice(out, 40000, 8000)));
        const std::string label = "threshold " + std::to_string(c.threshold) + ", head room " +
                                  std::to_string(c.headRoom) + ", input " + std::to_string(c.inDb) + " dB";
        EXPECT_NEAR(outDb, c.curveDb + c.masterGain, 0.02) << label;
        EXPECT_NEAR(compressor.meter(BuiltInDynamicsProcessor::CompressionAmount), expectedGainDb, 0.02) << label;
        EXPECT_NEAR(compressor.meter(BuiltInDynamicsProcessor::InputAmplitude), c.inDb, 0.02) << label;
        EXPECT_NEAR(compressor.meter(BuiltInDynamicsProcessor::OutputAmplitude), outDb, 0.02) << label;
    }
}

TEST(BuiltInDynamicsProcessor, TheOutputNeverExceedsThresholdPlusHeadRoom) {
    for (float headRoom : {0.1f, 1.0f, 5.0f, 12.0f}) {
        Compressor compressor(-20, headRoom);
        const auto out = renderMono(compressor.unit, SignalAnalysis::square(50, kRate, 24000, 8.0));  // +18 dB
        EXPECT_LE(SignalAnalysis::decibels(SignalAnalysis::peak(SignalAnalysis::slice(out, 12000, 12000))), -20 + headRoom + 1e-4) << headRoom;
    }
}

TEST(BuiltInDynamicsProcessor, TheDetectorRisesWithTheAttackAndFallsWithTheRelease) {
    struct Case {
        float attack;
        float release;
    };
    for (const Case c : {Case{0.001f, 0.05f}, Case{0.01f, 0.5f}, Case{0.2f, 3.0f}, Case{0.0001f, 0.01f}}) {
        Compressor compressor(-20, 5);
        compressor.unit.setParameter(BuiltInDynamicsProcessor::AttackTime, c.attack);
        compressor.unit.setParameter(BuiltInDynamicsProcessor::ReleaseTime, c.release);
        const auto attackFrames = static_cast<std::size_t>(std::lround(c.attack * kRate));
        const auto releaseFrames = static_cast<std::size_t>(std::lround(c.release * kRate));

        // The times are time constants: after one attack time of a full-scale input the detector has risen by
        // 1 - 1/e of the way, after one release time of silence it has fallen to 1/e of where it was.
        renderMono(compressor.unit, SignalAnalysis::square(100, kRate, attackFrames, 1.0), 1 << 20);
        const double risen = 1.0 - 1.0 / std::numbers::e;
        const double frameTolerance = 0.05 + 1.0 / double(attackFrames);  // dB; the time rounded to whole frames
        EXPECT_NEAR(compressor.meter(BuiltInDynamicsProcessor::InputAmplitude), SignalAnalysis::decibels(risen),
                    frameTolerance)
            << "attack " << c.attack;

        const double before = std::pow(10.0, compressor.meter(BuiltInDynamicsProcessor::InputAmplitude) / 20);
        renderMono(compressor.unit, std::vector<float>(releaseFrames, 0.0f), 1 << 20);
        EXPECT_NEAR(compressor.meter(BuiltInDynamicsProcessor::InputAmplitude),
                    SignalAnalysis::decibels(before / std::numbers::e), 0.05)
            << "release " << c.release;
    }
}

TEST(BuiltInDynamicsProcessor, ChannelsShareOneGainSoTheImageStays) {
    Compressor compressor(-20, 2, 0, 2);
    const auto loud = SignalAnalysis::square(100, kRate, 24000, 1.0);
    const auto quiet = SignalAnalysis::square(100, kRate, 24000, 0.01);
    const Channels out = renderThrough(compressor.unit, {loud, quiet});
    const double gainLeft = SignalAnalysis::peak(SignalAnalysis::slice(out[0], 20000, 4000)) / 1.0;
    const double gainRight = SignalAnalysis::peak(SignalAnalysis::slice(out[1], 20000, 4000)) / 0.01;
    EXPECT_NEAR(gainLeft, gainRight, 1e-4);
    EXPECT_LT(gainLeft, 0.2);
}

TEST(BuiltInDynamicsProcessor, SilenceGivesSilenceAndFloorMeters) {
    Compressor compressor(-20, 5, 12);
    EXPECT_EQ(compressor.meter(BuiltInDynamicsProcessor::InputAmplitude), -120.0f);
    const auto out = renderMono(compressor.unit, std::vector<float>(4800, 0.0f));
    for (float v : out) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(compressor.meter(BuiltInDynamicsProcessor::CompressionAmount), 0.0f);
    EXPECT_EQ(compressor.meter(BuiltInDynamicsProcessor::InputAmplitude), -120.0f);
    EXPECT_EQ(compressor.meter(BuiltInDynamicsProcessor::OutputAmplitude), -120.0f);

    const auto spoiled = renderMono(compressor.unit, {NAN, INFINITY, 0.5f, 0.5f});
    EXPECT_TRUE(std::isfinite(spoiled[3]));
}
