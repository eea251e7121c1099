#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// The instrument's 19 parameters. The raw value is the Audio Unit address; everything outside the audio
// nodes speaks of a parameter as this case plus a normalized value (0…1, the waveform 0…127).
class BaseParameter {
public:
    enum Case : int {
        volume = 0,
        length = 1,
        modDepth = 2,
        modTime = 3,
        attack = 4,
        release = 5,
        glide = 6,
        crushEnable = 7,
        crushRate = 8,
        crushDepth = 9,
        superSustainEnable = 10,
        tuningSemi = 11,
        distortEnable = 12,
        distortAmount = 13,
        cutoff = 14,
        resonance = 15,
        smashToggle = 16,
        smashAmount = 17,
        waveform = 18,
    };
    static constexpr std::size_t caseCount = 19;

    // Prefix of every full identifier (Audio Unit parameter, preset entries, MIDI-learn bindings).
    static constexpr const char* productPrefix = "subhowl";

    constexpr BaseParameter(Case value) : case_(value) {}
    constexpr operator Case() const { return case_; }

    // The case at an address 0…18; none for any other number.
    static std::optional<BaseParameter> fromRawValue(long long rawValue);
    // Address order.
    static const std::array<BaseParameter, caseCount>& allCases();
    // The order of the Conductor's parameters, tree children, preset entries and MIDI-learn bindings:
    // address order, but super sustain directly after glide.
    static const std::array<BaseParameter, caseCount>& parameterOrder();

    constexpr int rawValue() const { return case_; }

    // The parameter's own identifier; also the name of its notification on the private centre.
    const std::string& identifier() const;
    // productPrefix followed by identifier().
    std::string fullIdentifier() const;
    const std::string& displayName() const;

    // Denormalized range and taper; rounded rows round to whole numbers after denormalizing.
    double minimum() const;
    double maximum() const;
    double taper() const;
    bool isRounded() const;

    double denormalize(float normalized) const;
    double normalize(double physical) const;
    std::string valueText(float normalized) const;
    float defaultValue() const;

private:
    Case case_;
};

template <>
struct std::hash<BaseParameter> {
    std::size_t operator()(BaseParameter p) const noexcept { return std::hash<int>()(p.rawValue()); }
};
