/*
 * Turns controller bindings into JSON and back, and moves them between definitions and live
 * parameters. Both readers put the number list through the same check but fail differently: decode
 * throws, fromDictionary returns none. collect reads each parameter's identifier and controllers,
 * and apply hands such lists back to the parameters by identifier.
 */
#include "MIDICCDefinition.h"

#include "JSONFields.h"
#include "SubhowlParameter.h"

namespace {

// One bad element rejects the whole array, so a binding is never taken in part. An empty array
// passes and gives an empty list, which is not the same as none.
std::optional<std::vector<std::uint8_t>> controllerNumbers(const nlohmann::json& array) {
    if (!array.is_array()) return std::nullopt;
    std::vector<std::uint8_t> ccs;
    for (const auto& element : array) {
        auto number = JSONFields::asInteger(element);
        // Checked before the cast, which would wrap silently: 256 would become controller 0.
        if (!number || *number < 0 || *number > 255) return std::nullopt;
        ccs.push_back(static_cast<std::uint8_t>(*number));
    }
    return ccs;
}

}  // namespace

nlohmann::json MIDICCDefinition::encode() const {
    nlohmann::json numbers = nlohmann::json::array();
    for (auto cc : ccs) numbers.push_back(cc);
    return {{"identifier", identifier}, {"ccs", std::move(numbers)}};
}

MIDICCDefinition MIDICCDefinition::decode(const nlohmann::json& json) {
    JSONFields::requireObject(json);
    MIDICCDefinition definition;
    definition.identifier = JSONFields::requireText(json, "identifier");
    auto ccs = controllerNumbers(JSONFields::requireArray(json, "ccs"));
    if (!ccs) throw JSONFields::DecodingError("key \"ccs\" is not an array of numbers 0 to 255");
    definition.ccs = std::move(*ccs);
    return definition;
}

std::optional<MIDICCDefinition> MIDICCDefinition::fromDictionary(const nlohmann::json& dictionary) {
    auto identifier = JSONFields::text(dictionary, "identifier");
    if (!identifier) return std::nullopt;
    auto ccs = dictionary.find("ccs");
    if (ccs == dictionary.end()) return std::nullopt;
    auto numbers = controllerNumbers(*ccs);
    if (!numbers) return std::nullopt;
    return MIDICCDefinition{*identifier, std::move(*numbers)};
}

std::vector<MIDICCDefinition> MIDICCDefinition::collect(
    const std::vector<std::shared_ptr<SubhowlParameter>>& parameters) {
    std::vector<MIDICCDefinition> definitions;
    for (const auto& parameter : parameters)
        definitions.push_back({parameter->baseParameter().fullIdentifier(), parameter->midiControllers()});
    return definitions;
}

void MIDICCDefinition::apply(const std::vector<MIDICCDefinition>& definitions,
                             const std::vector<std::shared_ptr<SubhowlParameter>>& parameters) {
    // Definitions form the outer loop, so their order decides between duplicates: with {7} and
    // then {11} for one identifier, the parameter is set twice and ends with 11.
    for (const auto& definition : definitions) {
        for (const auto& parameter : parameters) {
            if (parameter->baseParameter().fullIdentifier() == definition.identifier) {
                parameter->setMidiControllers(definition.ccs);
                break;
            }
        }
    }
}
