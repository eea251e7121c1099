/*
 * Pins down the synthesizer's parameter table and the arithmetic and texts built on it. A
 * normalized value from 0 to 1 is raised to the row's taper, stretched over its physical range
 * and, for some rows, rounded; normalize() goes the other way. The later tests cover the shared
 * maths helpers, the small value types for crush depth and rate, and SubhowlParameter, which wraps
 * a table row and builds an audio unit parameter from it. Expected values are written out by hand,
 * so a change to the table has to be repeated here.
 */
#include "BaseParameter.h"
#include "CrushDepth.h"
#include "ParameterMath.h"
#include "Rate.h"
#include "SubhowlParameter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace {

// Minimum and maximum are physical units, whereas defaultValue is normalized. For length the
// default is (3.0 - 0.05) / 8.03, about 0.367, which stands for 3 seconds.
struct ParameterRow {
    BaseParameter parameter;
    const char* identifier;
    const char* displayName;
    double minimum, maximum, taper;
    bool rounded;
    float defaultValue;
};

// A row's position is its raw value, because the test compares row i with raw value i. Adding or
// moving a parameter therefore means placing its row at the same position here.
const ParameterRow parameterRows[] = {
    {BaseParameter::volume, "volumeControl", "Volume", 0, 1, 1, false, 0.777f},
    {BaseParameter::length, "length", "Length", 0.05, 8.08, 1, false, float((3.0 - 0.05) / (8.08 - 0.05))},
    {BaseParameter::modDepth, "modDepth", "Mod Depth", 0, 100, 1, false, 0.12f},
    {BaseParameter::modTime, "modTime", "Mod Time", 0.01, 2, 1, false, float((0.2 - 0.01) / 1.99)},
    {BaseParameter::attack, "attack", "Attack", 0.001, 0.5, 1, false, 0},
    {BaseParameter::release, "release", "Release", 0.05, 5, 1, false, float(0.05 / 4.95)},
    {BaseParameter::glide, "glide", "Glide", 0, 1, 1, false, 0},
    {BaseParameter::crushEnable, "crushEnable", "Crush Enable", 0, 1, 1, true, 0},
    {BaseParameter::crushRate, "crushRate", "Crush Rate", 0, 0.0333, 1, false, 0},
    {BaseParameter::crushDepth, "crushDepth", "Crush Depth", 0, 1, 1, true, 0},
    {BaseParameter::superSustainEnable, "superSustain", "Super Sustain Enable", 0, 1, 1, true, 0},
    {BaseParameter::tuningSemi, "tuningSemi", "Tuning", -1, 1, 1, false, 0.5f},
    {BaseParameter::distortEnable, "distortEnable", "Distortion Enable", 0, 1, 1, true, 0},
    {BaseParameter::distortAmount, "distortAmount", "Distortion Amount", 0.1, 3, 1, false, 0},
    {BaseParameter::cutoff, "cutoff", "Cutoff", 30, 20000, 6, false, 1.0f},
    {BaseParameter::resonance, "resonance", "Resonance", 0, 19, 1, false, 0.1f},
    {BaseParameter::smashToggle, "smashToggle", "Smash Enable", 0, 1, 1, false, 0},
    {BaseParameter::smashAmount, "smashAmount", "Smash Amount", -20, -3, 1, false, 0},
    {BaseParameter::waveform, "waveform", "Waveform", 0, 127, 1, false, 0},
};

}  // namespace

TEST(BaseParameter, TableOfTheNineteenParameters) {
    // ASSERT, since the loop below indexes both tables up to 18 without further checks.
    ASSERT_EQ(BaseParameter::allCases().size(), 19u);
    for (std::size_t i = 0; i < 19; ++i) {
        const auto& row = parameterRows[i];
        SCOPED_TRACE(row.identifier);
        BaseParameter p = BaseParameter::allCases()[i];
        EXPECT_EQ(p, row.parameter);
        EXPECT_EQ(p.rawValue(), int(i));
        EXPECT_EQ(BaseParameter::fromRawValue(long(i)), row.parameter);
        EXPECT_EQ(p.identifier(), row.identifier);
        EXPECT_EQ(p.fullIdentifier(), std::string("subhowl") + row.identifier);
        EXPECT_EQ(SubhowlParameter(p).displayName(), row.displayName);
        EXPECT_EQ(p.minimum(), row.minimum);
        EXPECT_EQ(p.maximum(), row.maximum);
        EXPECT_EQ(p.taper(), row.taper);
        EXPECT_EQ(p.isRounded(), row.rounded);
        EXPECT_EQ(p.defaultValue(), row.defaultValue);
        // Powers leave 0 and 1 unchanged, so the two ends of the range come out exactly, whatever
        // the taper.
        EXPECT_DOUBLE_EQ(p.denormalize(0), row.rounded ? 0 : row.minimum);
        EXPECT_DOUBLE_EQ(p.denormalize(1), row.maximum);
    }
    // A hash set drops equal elements, so 19 survivors show that no two cases compare equal.
    EXPECT_EQ(std::unordered_set<BaseParameter>(BaseParameter::allCases().begin(), BaseParameter::allCases().end()).size(),
              19u);
}

TEST(BaseParameter, RawValuesOutsideTheTableGiveNoCase) {
    // 19 is the first value past the table. The smallest long long has 32 zero low bits, so
    // narrowing it to a 32-bit int before the range check would turn it into 0 and wrongly find
    // volume.
    for (long long raw : {-1LL, 19LL, 127LL, std::numeric_limits<long long>::min()})
        EXPECT_FALSE(BaseParameter::fromRawValue(raw).has_value()) << raw;
}

TEST(BaseParameter, ParameterOrderPutsSuperSustainAfterGlide) {
    std::vector<int> raws;
    for (auto p : BaseParameter::parameterOrder()) raws.push_back(p.rawValue());
    // The order follows the raw values except for 10, super sustain, which stands between 6,
    // glide, and 7, crush enable. Position in this list is therefore not a raw value.
    EXPECT_EQ(raws, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 10, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18}));
}

TEST(BaseParameter, Denormalize) {
    // Cutoff at 0.5 shows the taper: 0.5 to the sixth is 1/64, so the result is 30 + 19970 / 64 =
    // 342.03, far below the middle of the range. Rows with the same range from 0 to 1 can still
    // differ at 0.5, because crushEnable rounds and smashToggle does not.
    struct Case {
        BaseParameter p;
        float x;
        double expected;
    } cases[] = {
        {BaseParameter::crushEnable, 0.5f, 1},          // halves away from zero
        {BaseParameter::smashToggle, 0.5f, 0.5},        // not rounded
        {BaseParameter::distortEnable, 0.49f, 0},
        {BaseParameter::superSustainEnable, 0.51f, 1},
        {BaseParameter::crushDepth, 0.7f, 1},
        {BaseParameter::cutoff, 1.0f, 20000},
        {BaseParameter::cutoff, 0.0f, 30},
        {BaseParameter::cutoff, 0.5f, 30 + 19970.0 / 64},
        {BaseParameter::tuningSemi, 0.5f, 0},
        {BaseParameter::tuningSemi, 0.0f, -1},
        {BaseParameter::smashAmount, 1.0f, -3},
        {BaseParameter::length, float((3.0 - 0.05) / 8.03), 3.0},
        {BaseParameter::waveform, 0.5f, 63.5},          // range 0…127 with taper 1, like every row
    };
    // The inputs are floats and the results doubles. For length the float's rounding error,
    // multiplied by 8.03, is already about 1e-7, so exact equality would fail.
    for (const auto& c : cases)
        EXPECT_NEAR(c.p.denormalize(c.x), c.expected, 1e-6) << c.p.identifier() << " at " << c.x;
}

TEST(BaseParameter, NormalizeInvertsDenormalize) {
    for (auto p : BaseParameter::allCases()) {
        // Rounding loses the input: 0.1 and 0.25 both become 0 on these rows, so there is nothing
        // to invert.
        if (p.isRounded()) continue;
        for (float x : {0.0f, 0.1f, 0.25f, 0.5f, 0.9f, 1.0f}) {
            // Cutoff is the demanding row. At 0.1 only 19970 * 0.000001, about 0.02 Hz, is added
            // to 30, and the sixth root has to bring 0.1 back out of that.
            EXPECT_NEAR(p.normalize(p.denormalize(x)), x, 1e-6) << p.identifier() << " at " << x;
        }
    }
    // Worked by hand: 2.95 / 8.03 = 0.367372, 0.19 / 1.99 = 0.095477 and 0.05 / 4.95 = 0.010101.
    // These are the same fractions as the defaults in the table.
    EXPECT_NEAR(BaseParameter(BaseParameter::length).normalize(3.0), 0.367372, 1e-6);
    EXPECT_NEAR(BaseParameter(BaseParameter::modTime).normalize(0.2), 0.095477, 1e-6);
    EXPECT_NEAR(BaseParameter(BaseParameter::release).normalize(0.1), 0.010101, 1e-6);
}

TEST(BaseParameter, ValueTexts) {
    // Percent texts use the normalized value and cut off decimals, so 0.777 gives 77%. Texts with
    // two decimals use the physical value and round, so glide at 0.256 gives 0.26. distortEnable
    // at 0.2 prints its rounded value, 0.00, whereas crushEnable has On and Off. Waveform gives
    // one text whatever the value, even for 77, which lies outside 0 to 1.
    struct Case {
        BaseParameter p;
        float x;
        const char* text;
    } cases[] = {
        {BaseParameter::volume, 0.777f, "77%"},
        {BaseParameter::modDepth, 0.12f, "12%"},        // the normalized value, not the physical 12
        {BaseParameter::smashAmount, 0.5f, "50%"},
        {BaseParameter::length, BaseParameter(BaseParameter::length).defaultValue(), "3.00 sec"},
        {BaseParameter::attack, 0.0f, "0.00 sec"},
        {BaseParameter::glide, 0.256f, "0.26 sec"},
        {BaseParameter::tuningSemi, 0.5f, "0.00 semitone"},
        {BaseParameter::tuningSemi, 1.0f, "1.00 semitone"},
        {BaseParameter::cutoff, 1.0f, "20000.00 Hz"},
        {BaseParameter::cutoff, 0.5f, "342.03 Hz"},
        {BaseParameter::crushEnable, 0.0f, "Off"},
        {BaseParameter::crushEnable, 0.1f, "On"},        // rounds to 0 but shows On
        {BaseParameter::superSustainEnable, 1.0f, "On"},
        {BaseParameter::crushDepth, 0.7f, "1.00"},
        {BaseParameter::distortEnable, 0.2f, "0.00"},
        {BaseParameter::smashToggle, 0.5f, "0.50"},
        {BaseParameter::waveform, 0.0f, "Updated \xF0\x9F\x94\xA5"},
        {BaseParameter::waveform, 77.0f, "Updated \xF0\x9F\x94\xA5"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.p.valueText(c.x), c.text) << c.p.identifier() << " at " << c.x;
}

TEST(BaseParameter, ValueTextsIgnoreTheProcessLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string the pointer refers
    // to.
    std::string saved = previous ? previous : "C";
    // Both locales write a decimal comma, which would turn the text into "3,00 sec" if the
    // formatting followed the process. The second is tried only when the first is not installed.
    bool switched = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8");
    EXPECT_EQ(BaseParameter(BaseParameter::length).valueText(BaseParameter(BaseParameter::length).defaultValue()),
              "3.00 sec");
    // The locale belongs to the whole process, so it is restored ahead of the skip below, which
    // leaves the function. The check above is an EXPECT for the same reason: a failure still gets
    // here.
    std::setlocale(LC_ALL, saved.c_str());
    if (!switched) {
        // Without a switch the check above ran in the old locale and proved nothing about commas,
        // so the test reports itself as skipped and not as passed.
        GTEST_SKIP() << "no comma locale installed";
    }
}

TEST(ParameterMath, PercentText) {
    // Percentages are cut toward zero: -25.9 gives -25 and 0.9 gives 0. Casting a NaN or an
    // oversized float to an integer is undefined in C++, so the expected texts require NaN to
    // become 0 and values that are too large to stop at the 64-bit limits.
    struct Case {
        float x;
        const char* text;
    } cases[] = {
        {0.777f, "77%"}, {1.0f, "100%"}, {0.0f, "0%"}, {-0.259f, "-25%"}, {0.009f, "0%"},
        {std::numeric_limits<float>::quiet_NaN(), "0%"},
        {std::numeric_limits<float>::infinity(), "9223372036854775807%"},
        {-std::numeric_limits<float>::infinity(), "-9223372036854775808%"},
        {3e30f, "9223372036854775807%"},
    };
    for (const auto& c : cases) EXPECT_EQ(ParameterMath::percentText(c.x), c.text) << c.x;
    // Seconds are formatted as a floating-point number, so here NaN goes through to the text and
    // does not become 0.
    EXPECT_EQ(BaseParameter(BaseParameter::length).valueText(std::numeric_limits<float>::quiet_NaN()), "nan sec");
}

TEST(ParameterMath, ScaleEntireRangeAndNarrowRanges) {
    EXPECT_DOUBLE_EQ(ParameterMath::scaleEntireRange(5, 0, 10, 100, 200), 150);
    EXPECT_DOUBLE_EQ(ParameterMath::scaleEntireRange(-1, -1, 1, 0, 1), 0);
    // The range is only 0.000001 wide, so the result is the minimum itself. Plain scaling would
    // give 3.0000007, which EXPECT_DOUBLE_EQ would tell apart from 3.
    EXPECT_DOUBLE_EQ(ParameterMath::denormalized(0.7, 3, 3.000001, 1), 3);  // narrower than 0.00001
}

TEST(CrushDepth, ValuesAndLookups) {
    std::vector<float> values;
    for (auto d : CrushDepth::allCases()) values.push_back(d.value());
    EXPECT_EQ(values, (std::vector<float>{0.0f, 0.7f, 0.8f, 0.9f}));
    // A lookup accepts values near a depth: 0.66 and 0.84 lie 0.04 from 0.7 and 0.8 and match
    // them. 1.0 lies 0.1 above the last depth and matches none; nor does NaN.
    struct Case {
        float value;
        std::optional<CrushDepth> depth;
    } cases[] = {
        {0.0f, CrushDepth::bits16}, {0.04f, CrushDepth::bits16}, {0.66f, CrushDepth::bits12},
        {0.7f, CrushDepth::bits12}, {0.84f, CrushDepth::bits8},  {0.9f, CrushDepth::bits6},
        {0.5f, std::nullopt},       {1.0f, std::nullopt},        {std::nanf(""), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CrushDepth::fromValue(c.value), c.depth) << c.value;
    EXPECT_EQ(CrushDepth::fromRawValue(3), CrushDepth::bits6);
    EXPECT_FALSE(CrushDepth::fromRawValue(4));
    EXPECT_FALSE(CrushDepth::fromRawValue(-1));
}

TEST(Rate, DescriptionsAndRawValues) {
    EXPECT_EQ(Rate(Rate::eightBars).description(), "8 bars");
    EXPECT_EQ(Rate(Rate::bar).description(), "1 bar");
    EXPECT_EQ(Rate(Rate::halfTriplet).description(), "1/2 triplet");
    EXPECT_EQ(Rate(Rate::thirtySecondth).description(), "1/32 note");
    EXPECT_EQ(Rate::fromRawValue(14)->description(), "1/64 note");
    // 14 is the last raw value and 15 the first without a rate. Both ends are checked, because a
    // test of the upper bound alone would let -1 through.
    EXPECT_FALSE(Rate::fromRawValue(15));
    EXPECT_FALSE(Rate::fromRawValue(-1));
}

TEST(SubhowlParameter, NewObjectHoldsAPlaceholderParameter) {
    auto parameter = SubhowlParameter::make(BaseParameter::superSustainEnable);
    EXPECT_EQ(parameter->instrumentID(), "");
    EXPECT_TRUE(parameter->midiControllers().empty());
    EXPECT_FALSE(parameter->defaultOverride());
    ASSERT_TRUE(parameter->param());
    EXPECT_EQ(parameter->param()->identifier(), "");
    // Taken as a value of its own, so the comparison below sees the old parameter. makeParameter()
    // must put a new object in its place, so whoever took the earlier one does not hold the
    // current one.
    auto placeholder = parameter->param();
    parameter->makeParameter(1.0f);
    EXPECT_NE(parameter->param(), placeholder);
}

TEST(SubhowlParameter, MakeParameterBuildsTheAudioUnitParameter) {
    for (auto p : BaseParameter::allCases()) {
        SCOPED_TRACE(p.identifier());
        SubhowlParameter parameter(p);
        // Waveform alone is exposed as an index from 0 to 127. The others are exposed from 0 to 1
        // whatever their physical range, so cutoff shows 0 to 1 and not 30 to 20000.
        const bool waveform = p == BaseParameter::waveform;
        const float value = waveform ? 42.0f : 0.25f;
        parameter.makeParameter(value);
        const auto& param = parameter.param();
        ASSERT_TRUE(param);
        EXPECT_EQ(param->identifier(), "subhowl" + p.identifier());
        EXPECT_EQ(param->displayName(), p.displayName());
        // The address is the raw value, so renumbering the cases would also move the addresses by
        // which a host finds its parameters.
        EXPECT_EQ(param->address(), AUParameterAddress(p.rawValue()));
        EXPECT_EQ(param->minValue(), 0.0f);
        EXPECT_EQ(param->maxValue(), waveform ? 127.0f : 1.0f);
        EXPECT_EQ(param->unit(), waveform ? kAudioUnitParameterUnit_Indexed : kAudioUnitParameterUnit_Generic);
        EXPECT_EQ(param->flags(), 0xC2000000u);
        EXPECT_FALSE(param->unitName());
        EXPECT_FALSE(param->valueStrings());
        EXPECT_FALSE(param->dependentParameters());
        EXPECT_FALSE(param->parentNode());
        EXPECT_EQ(param->value(), value);
    }
    SubhowlParameter sustain(BaseParameter::superSustainEnable);
    sustain.makeParameter(0);
    // The identifier lacks the "Enable" of the case name and of the display name, so it cannot be
    // derived from either.
    EXPECT_EQ(sustain.param()->identifier(), "subhowlsuperSustain");
}
