#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

// One entry of a preset: an Audio Unit parameter identifier ("subhowl" + the parameter's identifier) and
// its Audio Unit value (normalized 0…1, the waveform 0…127).
class ParameterValuePair {
public:
    ParameterValuePair(std::string identifier, float value) : identifier_(std::move(identifier)), value_(value) {}
    static std::shared_ptr<ParameterValuePair> make(std::string identifier, float value) {
        return std::make_shared<ParameterValuePair>(std::move(identifier), value);
    }

    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string value) { identifier_ = std::move(value); }
    float value() const { return value_; }
    void setValue(float value) { value_ = value; }

    // {"identifier": string, "value": number}; EncodingError for a value that is not finite.
    nlohmann::json encode() const;
    // Strict: both keys with their types, else DecodingError.
    static std::shared_ptr<ParameterValuePair> decode(const nlohmann::json& json);

private:
    std::string identifier_;
    float value_;
};
