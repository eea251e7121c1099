/*
 * Writes a preset entry as a two-key JSON object and reads it back, leaving the checks to
 * JSONFields, whose exceptions pass through to the caller.
 */
#include "ParameterValuePair.h"

#include "JSONFields.h"

nlohmann::json ParameterValuePair::encode() const {
    nlohmann::json json = nlohmann::json::object();
    json["identifier"] = identifier_;
    json["value"] = JSONFields::encodeSingle(value_, "value");
    return json;
}

std::shared_ptr<ParameterValuePair> ParameterValuePair::decode(const nlohmann::json& json) {
    JSONFields::requireObject(json);
    auto identifier = JSONFields::requireText(json, "identifier");
    return make(std::move(identifier), JSONFields::requireSingle(json, "value"));
}
