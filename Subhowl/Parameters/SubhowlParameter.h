#pragma once

#include "AUParameter.h"
#include "BaseParameter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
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

    // The MIDI-learn controllers in learn order, as the settings store them. Read and replaced off the
    // render thread (learn, settings).
    std::vector<std::uint8_t> midiControllers() const;
    void setMidiControllers(std::vector<std::uint8_t> value);
    // Whether a controller number is bound: read on the MIDI or render thread while the list is replaced,
    // without a lock or an allocation.
    bool isBoundToController(std::uint8_t controller) const noexcept {
        return controller < 128 &&
               (boundControllers_[controller >> 6].load(std::memory_order_relaxed) >> (controller & 63)) & 1u;
    }

    std::optional<float> defaultOverride() const { return defaultOverride_; }
    void setDefaultOverride(std::optional<float> value) { defaultOverride_ = value; }

    // A placeholder until makeParameter(value:) builds the real one.
    const std::shared_ptr<AUParameter>& param() const { return param_; }
    // The value set last, as the instrument takes it (held to the range): what plays. `otherwise` when it is not a
    // number, which the instrument drops. Any thread.
    float playingValue(float otherwise) const;

    // Builds the Audio Unit parameter ("subhowl" + identifier, the display name, the address, 0…1 generic or
    // 0…127 indexed for the waveform, the default flags), keeps it in param() and sets its value. The new
    // parameter is in no tree yet, so no observer runs.
    void makeParameter(float value);

private:
    BaseParameter baseParameter_;
    std::string instrumentID_;
    mutable std::mutex midiControllersMutex_;
    std::vector<std::uint8_t> midiControllers_;
    // The controller numbers 0…127 of the list, one bit each (numbers above cannot arrive in a message).
    std::array<std::atomic<std::uint64_t>, 2> boundControllers_{};
    std::optional<float> defaultOverride_;
    std::shared_ptr<AUParameter> param_;
};
