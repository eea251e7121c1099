/*
 * Answers what a parameter is called, how far it reaches and how its value reads, from one
 * constant table with a row per parameter. The raw value is the row index, so the rows must stand
 * in the order of the Case numbers. Conversions pass the row's range and taper to ParameterMath,
 * and valueText() picks its format from the row's text rule. The table is built on first use and
 * never changes afterwards, so the string references handed out stay valid while the program runs.
 */
#include "BaseParameter.h"

#include "ParameterMath.h"

#include <cmath>

namespace {

// The rule decides which number is shown: percentage and onOff read the normalized value as it is,
// seconds, semitone, hertz and plainNumber denormalize it first, and fixedText ignores it.
enum class TextRule { percentage, seconds, semitone, hertz, onOff, plainNumber, fixedText };

struct Row {
    std::string identifier;
    std::string displayName;
    double minimum;
    double maximum;
    // Exponent applied to the normalized value; 1 is linear, a larger one gives the low end of the
    // range more of the travel.
    double taper;
    bool rounded;
    TextRule text;
    // Normalized, unlike minimum and maximum, which are physical.
    float defaultValue;
};

// The normalized form of a physical default, in double precision, stored as a float.
float normalizedDefault(double physical, double minimum, double maximum) {
    // Linear, so it agrees with normalize() only in rows of taper 1. Length 3.0 in 0.05…8.08 gives
    // 2.95 / 8.03, about 0.367. The cutoff row, with taper 6, states its normalized default
    // directly.
    return static_cast<float>((physical - minimum) / (maximum - minimum));
}

const std::array<Row, BaseParameter::caseCount>& rows() {
    // A new parameter needs its row at the index of its raw value. A missing row still compiles:
    // the array fills its end with empty rows whose range is 0…0.
    static const std::array<Row, BaseParameter::caseCount> table{{
        {"volumeControl", "Volume", 0, 1, 1, false, TextRule::percentage, 0.777f},
        {"length", "Length", 0.05, 8.08, 1, false, TextRule::seconds, normalizedDefault(3.0, 0.05, 8.08)},
        {"modDepth", "Mod Depth", 0, 100, 1, false, TextRule::percentage, normalizedDefault(12, 0, 100)},
        {"modTime", "Mod Time", 0.01, 2, 1, false, TextRule::seconds, normalizedDefault(0.2, 0.01, 2)},
        {"attack", "Attack", 0.001, 0.5, 1, false, TextRule::seconds, 0},
        {"release", "Release", 0.05, 5, 1, false, TextRule::seconds, normalizedDefault(0.1, 0.05, 5)},
        {"glide", "Glide", 0, 1, 1, false, TextRule::seconds, 0},
        {"crushEnable", "Crush Enable", 0, 1, 1, true, TextRule::onOff, 0},
        {"crushRate", "Crush Rate", 0, 0.0333, 1, false, TextRule::percentage, 0},
        {"crushDepth", "Crush Depth", 0, 1, 1, true, TextRule::plainNumber, 0},
        {"superSustain", "Super Sustain Enable", 0, 1, 1, true, TextRule::onOff, 0},
        {"tuningSemi", "Tuning", -1, 1, 1, false, TextRule::semitone, 0.5f},
        {"distortEnable", "Distortion Enable", 0, 1, 1, true, TextRule::plainNumber, 0},
        {"distortAmount", "Distortion Amount", 0.1, 3, 1, false, TextRule::percentage, 0},
        {"cutoff", "Cutoff", 30, 20000, 6, false, TextRule::hertz, 1.0f},
        {"resonance", "Resonance", 0, 19, 1, false, TextRule::percentage, 0.1f},
        {"smashToggle", "Smash Enable", 0, 1, 1, false, TextRule::plainNumber, 0},
        {"smashAmount", "Smash Amount", -20, -3, 1, false, TextRule::percentage, 0},
        {"waveform", "Waveform", 0, 127, 1, false, TextRule::fixedText, 0},
    }};
    return table;
}

// Unchecked: the value must be one of the declared cases, which fromRawValue() ensures for numbers
// from outside.
const Row& row(BaseParameter p) { return rows()[static_cast<std::size_t>(p.rawValue())]; }

// Expands the indices 0…18 into one case each at compile time, so the address order needs no list
// of its own.
template <std::size_t... I>
constexpr std::array<BaseParameter, BaseParameter::caseCount> casesInAddressOrder(std::index_sequence<I...>) {
    return {BaseParameter(static_cast<BaseParameter::Case>(I))...};
}

}  // namespace

std::optional<BaseParameter> BaseParameter::fromRawValue(long long rawValue) {
    // Compared at full width before the cast to the int-based Case; otherwise 4294967296 would
    // wrap to 0 and pass for volume.
    if (rawValue < 0 || rawValue >= static_cast<long long>(caseCount)) return std::nullopt;
    return BaseParameter(static_cast<Case>(rawValue));
}

const std::array<BaseParameter, BaseParameter::caseCount>& BaseParameter::allCases() {
    static constexpr auto cases = casesInAddressOrder(std::make_index_sequence<caseCount>());
    return cases;
}

const std::array<BaseParameter, BaseParameter::caseCount>& BaseParameter::parameterOrder() {
    // Super sustain, address 10, stands at position 7 and moves the three crush parameters to
    // positions 8…10; from tuningSemi (11) on, position and address agree again. Use the raw
    // value, not the position here, to find a row.
    static constexpr std::array<BaseParameter, caseCount> order{
        volume,        length,   modDepth,  modTime,     attack,     release,     glide,
        superSustainEnable,      crushEnable, crushRate, crushDepth, tuningSemi,  distortEnable,
        distortAmount, cutoff,   resonance, smashToggle, smashAmount, waveform,
    };
    return order;
}

const std::string& BaseParameter::identifier() const { return row(*this).identifier; }

std::string BaseParameter::fullIdentifier() const { return productPrefix + identifier(); }

const std::string& BaseParameter::displayName() const { return row(*this).displayName; }

double BaseParameter::minimum() const { return row(*this).minimum; }
double BaseParameter::maximum() const { return row(*this).maximum; }
double BaseParameter::taper() const { return row(*this).taper; }
bool BaseParameter::isRounded() const { return row(*this).rounded; }
float BaseParameter::defaultValue() const { return row(*this).defaultValue; }

double BaseParameter::denormalize(float normalized) const {
    const Row& r = row(*this);
    // With taper 6 a cutoff of 0.5 gives 30 + 19970 / 64, about 342 Hz, where a linear range would
    // give 10015 Hz.
    double physical = ParameterMath::denormalized(static_cast<double>(normalized), r.minimum, r.maximum, r.taper);
    return r.rounded ? std::round(physical) : physical;  // std::round: halves away from zero
}

// Undoes the range and taper of denormalize(), but not its rounding. For the cutoff, a value below
// the minimum gives NaN, since a negative base has no real sixth root.
double BaseParameter::normalize(double physical) const {
    const Row& r = row(*this);
    return ParameterMath::normalized(physical, r.minimum, r.maximum, r.taper);
}

std::string BaseParameter::valueText(float normalized) const {
    switch (row(*this).text) {
    case TextRule::percentage:
        // The position in the range, not the physical value: resonance at 0.5 shows "50%" although
        // it denormalizes to 9.5.
        return ParameterMath::percentText(normalized);
    case TextRule::seconds:
        return ParameterMath::fixed2(denormalize(normalized)) + " sec";
    case TextRule::semitone:
        return ParameterMath::fixed2(denormalize(normalized)) + " semitone";
    case TextRule::hertz:
        return ParameterMath::fixed2(denormalize(normalized)) + " Hz";
    case TextRule::onOff:
        return normalized > 0 ? "On" : "Off";
    case TextRule::plainNumber:
        return ParameterMath::fixed2(denormalize(normalized));
    case TextRule::fixedText:
        return "Updated \xF0\x9F\x94\xA5";  // the fire emoji, U+1F525
    }
    // Reached only if the rule is none of the enumerators; each case above returns.
    return {};
}
