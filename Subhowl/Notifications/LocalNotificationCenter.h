#pragma once

#include "BaseParameter.h"
#include "NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <string>

class SubhowlPreset;

// The instrument's private notification centre: parameter changes, MIDI notes and controllers, loaded
// presets and MIDI-learn touches, kept apart from the process's default centre. Posts come from the main
// thread, the MIDI delivery thread and the render thread; the centre takes its lock only to copy its
// observer list and calls the observers outside it, on the posting thread.
class LocalNotificationCenter {
public:
    static const std::shared_ptr<LocalNotificationCenter>& shared();

    NotificationCenter& center() { return center_; }

    // Names. A parameter change is posted under the parameter's own identifier (BaseParameter::identifier).
    static const std::string& keyPressedViaMIDI();   // "KeyPressedViaMIDI"
    static const std::string& keyReleasedViaMIDI();  // "KeyReleasedViaMIDI"
    static const std::string& modWheelViaMIDI();     // "ModWheelViaMIDI"
    static const std::string& pitchBendViaMIDI();    // "PitchBendViaMIDI"
    static const std::string& presetLoaded();        // "PresetLoaded"
    static const std::string& midiKnobTouched();     // "MIDIKnobTouched"
    static const std::string& midiController();      // "MIDIController"
    static const std::string& audioRouteChange();        // "AudioRouteChange"
    static const std::string& audioInterruptionBegan();  // "AudioInterruptionBegan"
    static const std::string& audioInterruptionEnded();  // "AudioInterruptionEnded"

    // User-info keys and the types of their values.
    static constexpr const char* normalizedKey = "normalized";  // float
    static constexpr const char* paramKey = "param";            // BaseParameter
    static constexpr const char* keyKey = "key";                // std::uint8_t
    static constexpr const char* modwheelKey = "modwheel";      // std::uint8_t
    static constexpr const char* pitchBendKey = "pitchBend";    // float
    static constexpr const char* presetKey = "preset";          // std::shared_ptr<SubhowlPreset>
    static constexpr const char* channelKey = "channel";        // std::uint8_t
    static constexpr const char* controllerKey = "controller";  // std::uint8_t
    static constexpr const char* valueKey = "value";            // std::uint8_t

    // Posts with the user info of each name. `instrument` is the object: the instrument's uid text.
    void postParameterChange(const void* instrument, BaseParameter parameter, float normalized);
    void postKeyPressedViaMIDI(const void* instrument, std::uint8_t key);
    void postKeyReleasedViaMIDI(const void* instrument, std::uint8_t key);
    void postModWheelViaMIDI(const void* instrument, std::uint8_t modwheel);
    void postPitchBendViaMIDI(const void* instrument, float pitchBend);
    void postPresetLoaded(const void* instrument, std::shared_ptr<SubhowlPreset> preset);
    void postMIDIKnobTouched();
    void postMIDIController(const void* instrument, std::uint8_t channel, std::uint8_t controller,
                            std::uint8_t value);

private:
    NotificationCenter center_;
};
