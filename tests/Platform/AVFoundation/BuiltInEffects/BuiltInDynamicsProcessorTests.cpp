#include "BuiltInDynamicsProcessor.h"
#include "BuiltInEffectTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr double kDynamicsRate = 48000;

// Above the threshold the curve closes on threshold + head room exponentially, the head room being its scale:
// an input ln 2 head rooms over the threshold comes out half the head room over it, ln 4 head rooms over gives
// three quarters, and far over gives all of it. Below the threshold nothing changes.
const double ln2 = std::numbers::ln2;

struct Compressor {
    Compressor(float threshold, float headRoom, float masterGain = 0, uint32_t channels = 1) {
        unit.prepare(kDynamicsRate, 1024, channels);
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
        const auto out = renderMono(compressor.unit, SignalAnalysis::square(100, kDynamicsRate, 48000, amplitude));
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
        const auto out = renderMono(compressor.unit, SignalAnalysis::square(50, kDynamicsRate, 24000, 8.0));  // +18 dB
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
        const auto attackFrames = static_cast<std::size_t>(std::lround(c.attack * kDynamicsRate));
        const auto releaseFrames = static_cast<std::size_t>(std::lround(c.release * kDynamicsRate));

        // The times are time constants: after one attack time of a full-scale input the detector has risen by
        // 1 - 1/e of the way, after one release time of silence it has fallen to 1/e of where it was.
        renderMono(compressor.unit, SignalAnalysis::square(100, kDynamicsRate, attackFrames, 1.0), 1 << 20);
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
    const auto loud = SignalAnalysis::square(100, kDynamicsRate, 24000, 1.0);
    const auto quiet = SignalAnalysis::square(100, kDynamicsRate, 24000, 0.01);
    const Channels out = renderThrough(compressor.unit, {loud, quiet});
    const double gainLeft = SignalAnalysis::peak(SignalAnalysis::slice(out[0], 20000, 4000)) / 1.0;
    const double gainRight = SignalAnalysis::peak(SignalAnalysis::slice(out[1], 20000, 4000)) / 0.01;
    EXPECT_NEAR(gainLeft, gainRight, 1e-4);
    EXPECT_LT(gainLeft, 0.2);
}

// The processor's output frame by frame: a stereo-linked peak detector in double precision and the head-room
// curve in powers of two. The unit works through its blocks in passes; every sample must match this bit for bit.
Channels frameByFrame(const Channels& input, float threshold, float headRoom, float attack, float release,
                      float masterGain) {
    constexpr float kPerOctave = 6.0205999f;
    const double attackCoefficient = std::exp(-1.0 / (attack * kDynamicsRate));
    const double releaseCoefficient = std::exp(-1.0 / (release * kDynamicsRate));
    const float thresholdLinear = std::pow(10.0f, threshold / 20.0f);
    const float master = std::pow(10.0f, masterGain / 20.0f);
    const float inverseHeadRoom = 1.0f / headRoom;
    double envelope = 0;
    Channels output = input;
    for (std::size_t i = 0; i < input[0].size(); ++i) {
        float peak = 0;
        for (const auto& channel : input) peak = std::max(peak, std::abs(channel[i]));
        if (!(peak <= 3.0e38f)) peak = 0;
        envelope = peak + (peak > envelope ? attackCoefficient : releaseCoefficient) * (envelope - peak);
        float gainDb = 0;
        if (envelope > thresholdLinear) {
            const float over = kPerOctave * std::log2(static_cast<float>(envelope)) - threshold;
            gainDb = headRoom * (1.0f - std::exp(-over * inverseHeadRoom)) - over;
        }
        const float gain = gainDb == 0 ? master : std::exp2((gainDb + masterGain) * (1.0f / kPerOctave));
        for (std::size_t c = 0; c < input.size(); ++c) output[c][i] = input[c][i] * gain;
    }
    return output;
}

// Bursts with silences between them (as the unit gets while mixed out and mixed in again): the detector falls
// through the silences exactly as frame by frame, so the burst after each comes out the same, whatever the
// blocks, the master gain, or a NaN or infinite sample in the stream.
TEST(BuiltInDynamicsProcessor, BurstsAndSilencesComeOutExactlyAsFrameByFrame) {
    Channels input(2, std::vector<float>(12000, 0.0f));
    for (std::size_t start : {200u, 3000u, 3100u, 9000u})
        for (std::size_t i = start; i < start + 70; ++i) {
            input[0][i] = 0.9f * std::sin(float(i) * 0.05f);
            input[1][i] = -0.5f * std::sin(float(i) * 0.031f);
        }
    input[1][40] = NAN;
    input[0][3050] = INFINITY;
    for (float masterGain : {0.0f, 6.0f})
        for (uint32_t block : {1u, 63u, 512u, 1024u}) {
            SCOPED_TRACE(testing::Message() << masterGain << " dB, blocks of " << block);
            Compressor c(-20, 5, masterGain, 2);
            c.unit.setParameter(BuiltInDynamicsProcessor::ReleaseTime, 0.01f);
            const Channels out = renderThrough(c.unit, input, block);
            const Channels expected = frameByFrame(input, -20, 5, 0.001f, 0.01f, masterGain);
            for (std::size_t ch = 0; ch < 2; ++ch)
                for (std::size_t i = 0; i < out[ch].size(); ++i)
                    ASSERT_EQ(std::memcmp(&out[ch][i], &expected[ch][i], sizeof(float)), 0) << ch << " " << i;
        }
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
