/*
 * Checks the numeric helpers that map values onto the unit interval and back, convert MIDI notes
 * and frequencies, draw random numbers and clamp. The taper decides the curve: positive values act
 * as a power, zero and negative ones select a logarithmic map.
 */
#include "SXValueConversions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ValueConversions, TapersMapBetweenARangeAndTheUnitInterval) {
    struct Case {
        const char* name;
        double value, lower, upper, taper, expected;
        bool denormalizing;
    };
    // For power 2, 20 + 19980 * 0.5^2 = 5015, and in the other direction (2.5 / 10)^(1/2) = 0.5.
    // On the logarithmic map 200 gives log(10) / log(1000) = 1/3. An empty range has no width to
    // divide by, so its results are fixed.
    const std::vector<Case> cases = {
        {"linear", 0.5, 20, 20000, 1, 10010, true},
        {"power 2", 0.5, 20, 20000, 2, 5015, true},
        {"empty range gives its bound", 0.5, 5, 5, 1, 5, true},
        {"normalized with taper 2", 2.5, 0, 10, 2, 0.5, false},
        {"normalized linear", 15, 10, 20, 1, 0.5, false},
        {"logarithmic middle is the geometric mean", 0.5, 20, 20000, 0, std::sqrt(20.0 * 20000.0), true},
        {"logarithmic normalized", 200, 20, 20000, -1, 1.0 / 3.0, false},
        {"empty range normalizes to 0", 5, 5, 5, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ClosedRange<double> range{c.lower, c.upper};
        const double got = c.denormalizing ? denormalized(c.value, range, c.taper) : normalized(c.value, range, c.taper);
        // The tolerance is relative for expected values above 1 and absolute below.
        EXPECT_NEAR(got, c.expected, 1e-9 * std::max(1.0, std::abs(c.expected)));
    }
}

TEST(ValueConversions, NormalizedAndDenormalizedAreInverseForEveryTaper) {
    for (double taper : {3.0, 1.0, 0.5, 0.0, -2.0})
        for (double lower : {0.0, 20.0})
            for (double x : {0.0, 0.1, 0.5, 0.9, 1.0}) {
                SCOPED_TRACE(testing::Message() << "taper " << taper << " lower " << lower << " x " << x);
                double v = x;
                // Both calls change v in place. With a lower bound of 0 and a taper of 0 or less a
                // plain logarithm would not be finite, hence the finiteness check in between.
                denormalize(v, lower, 20000, taper);
                EXPECT_TRUE(std::isfinite(v));
                normalize(v, lower, 20000, taper);
                EXPECT_NEAR(v, x, 1e-9);
            }
}

TEST(ValueConversions, NotesAndFrequencies) {
    EXPECT_DOUBLE_EQ(midiNoteToFrequency(69, 440), 440);
    EXPECT_DOUBLE_EQ(midiNoteToFrequency(81, 440), 880);
    // Twelve notes double the frequency, so 57 = 69 - 12 gives 220.
    EXPECT_DOUBLE_EQ(midiNoteToFrequency(uint8_t(57), 440), 220);
    EXPECT_DOUBLE_EQ(frequencyToMIDINote(220, 440), 57);
    EXPECT_NEAR(frequencyToMIDINote(midiNoteToFrequency(60.5, 432), 432), 60.5, 1e-12);
}

TEST(ValueConversions, RandomStaysBelowTheMaximumAndClampHoldsTheBounds) {
    for (int i = 0; i < 10000; ++i) {
        const double r = random(0, 1);
        ASSERT_GE(r, 0.0);
        // The maximum is excluded; for 0 to 1 the largest value allowed is 0.999999.
        ASSERT_LE(r, 0.999999);
        const double s = random(ClosedRange<double>{-3, -1});
        ASSERT_GE(s, -3.0);
        ASSERT_LT(s, -1.0);
    }
    const ClosedRange<double> unit{0, 1};
    EXPECT_EQ(unit.clamp(5), 1);
    EXPECT_EQ(unit.clamp(-1), 0);
    EXPECT_EQ(unit.clamp(0.25), 0.25);
}

TEST(ValueConversions, SmallConveniences) {
    EXPECT_EQ(zeros<std::vector<float>>(3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(numericValue(3) + numericValue(0.5f), 3.5);
    EXPECT_TRUE(isNotEmpty(std::string("a")));
    EXPECT_FALSE(isNotEmpty(std::vector<int>{}));
    // An option set counts as empty when no bit is set.
    EXPECT_TRUE(isEmpty(AVAudioSessionCategoryOptions{0}));
    EXPECT_TRUE(isNotEmpty(AVAudioSessionCategoryOptions{AVAudioSessionCategoryOptions::mixWithOthers}));
    const CGRect r = CGRectWithSize(CGSize{3, 4});
    EXPECT_EQ(r.origin.x, 0);
    EXPECT_EQ(r.size.height, 4);
    EXPECT_EQ(CGRectWithSize(5, 6).size.width, 5);
}

}  // namespace
