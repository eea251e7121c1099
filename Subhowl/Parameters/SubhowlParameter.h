#pragma once

#include "BaseParameter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One instrument parameter object, shared by the Conductor and the control bound to it: which parameter,
// the instrument that owns it, its MIDI-learn controllers and its Audio Unit parameter.
class SubhowlParameter {
public:
    // How makeParameter(value:) builds the Audio Unit parameter through the framework's parameter factory.
    struct AudioUnitParameterDescription {
        enum class Unit { generic, indexed };
        std::string identifier;
        std::string name;
        std::uint64_t address;
        float minValue;
        float maxValue;
        Unit unit;
        std::uint32_t flags;  // readable, writable and rampable
    };
    static constexpr std::uint32_t defaultParameterFlags = 0xC2000000u;

    explicit SubhowlParameter(BaseParameter baseParameter) : baseParameter_(baseParameter) {}
    static std::shared_ptr<SubhowlParameter> make(BaseParameter baseParameter) {
        return std::make_shared<SubhowlParameter>(baseParameter);
    }

    BaseParameter baseParameter() const { return baseParameter_; }
    const std::string& displayName() const { return baseParameter_.displayName(); }

    const std::string& instrumentID() const { return instrumentID_; }
    void setInstrumentID(std::string value) { instrumentID_ = std::move(value); }

    const std::vector<std::uint8_t>& midiControllers() const { return midiControllers_; }
    void setMidiControllers(std::vector<std::uint8_t> value) { midiControllers_ = std::move(value); }

    std::optional<float> defaultOverride() const { return defaultOverride_; }
    void setDefaultOverride(std::optional<float> value) { defaultOverride_ = value; }

    // What the Audio Unit parameter of this object is made of. makeParameter(value:) and the `param`
    // member arrive with the Audio Unit parameter classes: it creates the parameter from this description through
    // AUParameterTree::createParameter, stores it and then sets its value.
    AudioUnitParameterDescription audioUnitParameterDescription() const;

private:
    BaseParameter baseParameter_;
    std::string instrumentID_;
    std::vector<std::uint8_t> midiControllers_;
    std::optional<float> defaultOverride_;
};
