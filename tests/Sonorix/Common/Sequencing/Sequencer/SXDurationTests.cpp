/*
 * Checks SXDuration as a number of beats with a tempo and a sample rate from which samples,
 * seconds and minutes are derived, and then the small time signature types. Conversions use beats
 * * 60 / tempo for seconds and that times the rate for samples. Arithmetic and comparison use the
 * beats alone, so operands of different tempos mix freely.
 */
#include "SXDuration.h"
#include "SXTimeSignature.h"
#include "SonorixEngineFixture.h"

#include <cmath>
#include <limits>

namespace {

using SXDurationTest = SonorixEngineFixture;

TEST_F(SXDurationTest, ConvertsBetweenBeatsSamplesSecondsAndMinutes) {
    struct Case {
        const char* name;
        SXDuration duration;
        double beats;
        int64_t samples;
        double seconds;
    };
    // For example, one beat at 120 lasts 60 / 120 = 0.5 s, or 22050 samples at 44100. Thirty
    // seconds at 90 are 30 * 90 / 60 = 45 beats, or 30 * 48000 = 1440000 samples.
    const std::vector<Case> cases{
        {"a beat at 120", SXDuration(1, 120), 1, 22050, 0.5},
        {"from samples", SXDuration::fromSamples(44100, 44100, 60), 1, 44100, 1},
        {"from seconds", SXDuration::fromSeconds(30, 48000, 90), 45, 1440000, 30},
        {"a fraction of a sample is dropped", SXDuration(1.0 / 3.0, 60), 1.0 / 3.0, 14700, 14700.0 / 44100},
        {"negative", SXDuration(-2, 120), -2, -44100, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.duration.beats, c.beats);
        EXPECT_EQ(c.duration.samples(), c.samples);
        EXPECT_DOUBLE_EQ(c.duration.seconds(), c.seconds);
        EXPECT_DOUBLE_EQ(c.duration.minutes(), c.seconds / 60);
        EXPECT_EQ(c.duration.musicTimeStamp(), c.beats);
    }
    SXDuration half(0, 120);
    // Changes the beats and keeps tempo and rate: 11025 / 44100 = 0.25 s, which at 120 is 0.5
    // beats.
    half.setSamples(11025);
    EXPECT_EQ(half.beats, 0.5);
    EXPECT_EQ(half.tempo, 120);
    EXPECT_EQ(half.sampleRate, 44100);
    EXPECT_EQ(SXDuration(1, 120).description(), "22050 samples at 44100.0 = 1.0 Beats at 120.0 BPM = 0.5s");
}

// Counts that no 64-bit integer holds give its nearest end (with a warning when too large or not a number).
TEST_F(SXDurationTest, SampleCountsBeyondTheRangeNeverTrap) {
    const double inf = std::numeric_limits<double>::infinity();
    constexpr int64_t max = std::numeric_limits<int64_t>::max(), min = std::numeric_limits<int64_t>::min();
    struct Case {
        const char* name;
        double beats, tempo;
        int64_t samples;
        bool warns;
    };
    // Tempo 0 divides by zero: -1 beat gives minus infinity and so the minimum, while 0 beats give
    // 0 / 0, not a number, and so 0 with a warning. The largest int64_t rounds to 2^63 as a
    // double, which is why exactly 2^63 samples give the maximum without one.
    const std::vector<Case> cases{
        {"1e20 beats", 1e20, 60, max, true},
        {"exactly 2^63 samples", 9223372036854775808.0 / 44100, 60, max, false},
        {"infinite", inf, 60, max, true},
        {"far below", -1e20, 60, min, false},
        {"a negative duration at tempo 0", -1, 0, min, false},
        {"not a number", std::nan(""), 60, 0, true},
        {"0 beats at tempo 0", 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture.clear();
        EXPECT_EQ(SXDuration(c.beats, c.tempo).samples(), c.samples);
        EXPECT_EQ(logged("Warning: Samples exceeds the maximum number."), c.warns);
    }
}

TEST_F(SXDurationTest, ArithmeticAndComparisonLookAtBeatsAlone) {
    const SXDuration a(7, 120), b(3, 60);
    EXPECT_EQ((a % b).beats, 1);
    // The remainder takes the sign of the left operand, as std::fmod does: -7 = -2 * 3 - 1.
    EXPECT_EQ((SXDuration(-7, 60) % b).beats, -1);
    EXPECT_EQ((a + b).beats, 10);
    // The result takes its tempo from the left operand; b's 60 is ignored.
    EXPECT_EQ((a - b).tempo, 120);
    EXPECT_EQ(ceil(SXDuration(2.25, 60)).beats, 3);
    SXDuration c(1, 90);
    c += b;
    c -= SXDuration(0.5, 30);
    // 1 + 3 - 0.5, with the beats added as they are and not converted between tempos 90, 60 and
    // 30.
    EXPECT_EQ(c.beats, 3.5);
    EXPECT_EQ(c.tempo, 90);
    EXPECT_EQ(SXDuration(2, 60), SXDuration(2, 140));
    EXPECT_TRUE(b < a && b <= a && a > b && a >= b && a >= SXDuration(7, 1));
}

TEST_F(SXDurationTest, TimeSignatures) {
    const SXTimeSignature sixEight{6, TimeSignatureBottomValue::eight};
    EXPECT_EQ(sixEight.description(), "6/8");
    EXPECT_EQ(sixEight.readableTimeSignature(), (std::pair<int, int>{6, 8}));
    EXPECT_EQ(SXTimeSignature().description(), "4/4");
    EXPECT_NE(sixEight, (SXTimeSignature{6, TimeSignatureBottomValue::sixteen}));
    // The raw value is the exponent of two: 3 stands for 2^3 = 8. Values outside 1 to 4 give no
    // bottom value.
    const std::vector<std::pair<uint8_t, std::optional<TimeSignatureBottomValue>>> raws{
        {0, std::nullopt},
        {1, TimeSignatureBottomValue::two},
        {2, TimeSignatureBottomValue::four},
        {3, TimeSignatureBottomValue::eight},
        {4, TimeSignatureBottomValue::sixteen},
        {5, std::nullopt},
        {255, std::nullopt},
    };
    for (const auto& [raw, value] : raws) EXPECT_EQ(makeTimeSignatureBottomValue(raw), value) << int(raw);
}

}  // namespace
