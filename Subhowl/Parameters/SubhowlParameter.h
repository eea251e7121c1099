#pragma once

#include "AUParameter.h"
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
    // Readable, writable and rampable.
    static constexpr AudioUnitParameterOptions defaultParameterFlags =
        kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable | kAudioUnitParameterFlag_CanRamp;

    explicit SubhowlParameter(BaseParameter baseParameter);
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

    // A placeholder until makeParameter(value:) builds the real one.
    const std::shared_ptr<AUParameter>& param() const { return param_; }

    // Builds the Audio Unit parameter ("subhowl" + identifier, the display name, the address, 0…1 generic or
    // 0…127 indexed for the waveform, the default flags), keeps it in param() and sets its value. The new
    // parameter is in no tree yet, so no observer runs.
    void makeParameter(float value);

private:
    BaseParameter baseParameter_;
    std::string instrumentID_;
    std::vector<std::uint8_t> midiControllers_;
    std::optional<float> defaultOverride_;
    std::shared_ptr<AUParameter> param_;
};
