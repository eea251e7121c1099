#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SubhowlParameter;

// One MIDI-learn binding: a parameter's full identifier ("subhowl" + its identifier) and the controller
// numbers bound to it, in learn order.
struct MIDICCDefinition {
    std::string identifier;
    std::vector<std::uint8_t> ccs;

    bool operator==(const MIDICCDefinition&) const = default;

    // {"identifier": string, "ccs": [integers]}
    nlohmann::json encode() const;
    // Strict: both keys, a string and an array of integers 0…255, else DecodingError.
    static MIDICCDefinition decode(const nlohmann::json& json);
    // Lenient, for the settings file: none when the element lacks a key or has a value of another type.
    static std::optional<MIDICCDefinition> fromDictionary(const nlohmann::json& dictionary);

    // One definition per parameter, in the parameters' order, also for parameters without bindings.
    static std::vector<MIDICCDefinition> collect(const std::vector<std::shared_ptr<SubhowlParameter>>& parameters);
    // Each definition replaces the controllers of the first parameter with the same full identifier
    // (exact, case-sensitive); definitions naming no parameter change nothing; a later one wins.
    static void apply(const std::vector<MIDICCDefinition>& definitions,
                      const std::vector<std::shared_ptr<SubhowlParameter>>& parameters);
};
