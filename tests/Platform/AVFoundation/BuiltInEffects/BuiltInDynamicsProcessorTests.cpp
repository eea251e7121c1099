#include "BuiltInDynamicsProcessor.h"
#include "BuiltInEffectTestRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kRate = 48000;

// The level the compressor's curve gives for an input level, both in dB.
double curveDb(double inDb, double threshold, double headRoom) {
    if (inDb <= threshold) return inDb;
    return threshold + headRoom * (1.0 - std::exp(-(inDb - threshold) / headRoom));
}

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
    };
    const Case cases[] = {
        {-20, 5, 0, -40},  {-20, 5, 0, -20},  {-20, 5, 0, -15}, {-20, 5, 0, -6}, {-20, 5, 0, 0},
        {-20, 0.1f, 0, 0}, {-10, 40, 0, 0},   {-3, 6, 20, -1},  {0, 5, -6, -12}, {-40, 20, 6, -10},
    };
    for (const auto& c : cases) {
        Compressor compressor(c.threshold, c.headRoom, c.masterGain);
        const double amplitude = std::pow(10.0, c.inDb / 20.0);
        // A square wave keeps the peak detector still, so the gain settles exactly.
        const auto out = renderMono(compressor.unit, SignalAnalysis::square(100, kRate, 48000, amplitude));
        const double expectedGainDb = curveDb(c.inDb, c.threshold, c.headRoom) - c.inDb;
        const double outDb = SignalAnalysis::decibels(SignalAnalysis::peak(SignalAnalysis::slice(out, 40000, 8000)));
        const std::string label = "threshold " + std::to_string(c.threshold) + ", head room " +
                                  std::to_string(c.headRoom) + ", input " + std::to_string(c.inDb) + " dB";
        EXPECT_NEAR(outDb, c.inDb + expectedGainDb + c.masterGain, 0.02) << label;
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
        const double a = std::exp(-1.0 / (c.attack * kRate));
        const double r = std::exp(-1.0 / (c.release * kRate));

        renderMono(compressor.unit, SignalAnalysis::square(100, kRate, attackFrames, 1.0), 1 << 20);
        const double risen = 1.0 - std::pow(a, static_cast<double>(attackFrames));
        EXPECT_NEAR(compressor.meter(BuiltInDynamicsProcessor::InputAmplitude), SignalAnalysis::decibels(risen), 0.01)
            << "attack " << c.attack;

        renderMono(compressor.unit, std::vector<float>(releaseFrames, 0.0f), 1 << 20);
        const double fallen = risen * std::pow(r, static_cast<double>(releaseFrames));
        EXPECT_NEAR(compressor.meter(BuiltInDynamicsProcessor::InputAmplitude), SignalAnalysis::decibels(fallen), 0.01)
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
