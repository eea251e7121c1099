#include "LocalNotificationCenter.h"

const std::shared_ptr<LocalNotificationCenter>& LocalNotificationCenter::shared() {
    // Built once, safely against concurrent first use, and never released.
    static const auto* instance = new std::shared_ptr<LocalNotificationCenter>(std::make_shared<LocalNotificationCenter>());
    return *instance;
}

#define SX_NOTIFICATION_NAME(function, text)      \
    const std::string& LocalNotificationCenter::function() { \
        static const std::string name = text;    \
        return name;                             \
    }

SX_NOTIFICATION_NAME(keyPressedViaMIDI, "KeyPressedViaMIDI")
SX_NOTIFICATION_NAME(keyReleasedViaMIDI, "KeyReleasedViaMIDI")
SX_NOTIFICATION_NAME(modWheelViaMIDI, "ModWheelViaMIDI")
SX_NOTIFICATION_NAME(pitchBendViaMIDI, "PitchBendViaMIDI")
SX_NOTIFICATION_NAME(presetLoaded, "PresetLoaded")
SX_NOTIFICATION_NAME(midiKnobTouched, "MIDIKnobTouched")
SX_NOTIFICATION_NAME(midiController, "MIDIController")
SX_NOTIFICATION_NAME(audioRouteChange, "AudioRouteChange")
SX_NOTIFICATION_NAME(audioInterruptionBegan, "AudioInterruptionBegan")
SX_NOTIFICATION_NAME(audioInterruptionEnded, "AudioInterruptionEnded")

#undef SX_NOTIFICATION_NAME

void LocalNotificationCenter::postParameterChange(const void* instrument, BaseParameter parameter,
                                                  float normalized) {
    center_.post(parameter.identifier(), instrument, {{normalizedKey, normalized}, {paramKey, parameter}});
}

void LocalNotificationCenter::postKeyPressedViaMIDI(const void* instrument, std::uint8_t key) {
    center_.post(keyPressedViaMIDI(), instrument, {{keyKey, key}});
}

void LocalNotificationCenter::postKeyReleasedViaMIDI(const void* instrument, std::uint8_t key) {
    center_.post(keyReleasedViaMIDI(), instrument, {{keyKey, key}});
}

void LocalNotificationCenter::postModWheelViaMIDI(const void* instrument, std::uint8_t modwheel) {
    center_.post(modWheelViaMIDI(), instrument, {{modwheelKey, modwheel}});
}

void LocalNotificationCenter::postPitchBendViaMIDI(const void* instrument, float pitchBend) {
    center_.post(pitchBendViaMIDI(), instrument, {{pitchBendKey, pitchBend}});
}

void LocalNotificationCenter::postPresetLoaded(const void* instrument, std::shared_ptr<SubhowlPreset> preset) {
    center_.post(presetLoaded(), instrument, {{presetKey, std::move(preset)}});
}

void LocalNotificationCenter::postMIDIKnobTouched() { center_.post(midiKnobTouched()); }

void LocalNotificationCenter::postMIDIController(const void* instrument, std::uint8_t channel,
                                                 std::uint8_t controller, std::uint8_t value) {
    center_.post(midiController(), instrument, {{channelKey, channel}, {controllerKey, controller}, {valueKey, value}});
}
