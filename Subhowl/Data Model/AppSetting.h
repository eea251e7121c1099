#pragma once

#include "MIDICCDefinition.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The app's settings record: the whole content of "settings.json" in the shared container. Fields not
// commented are plain values that the record only defaults, reads and writes.
class AppSetting {
public:
    static constexpr const char* fileName = "settings.json";

    AppSetting() = default;
    static std::shared_ptr<AppSetting> make() { return std::make_shared<AppSetting>(); }

    // The 26 keys, in field order.
    static const std::vector<std::string>& keys();

    // From the settings file's parsed top-level object. Each key is read on its own; a missing key or a
    // value of another type keeps the default. Bindings that are not a string identifier with controller
    // numbers 0…255 are skipped; "midiCCs" that is not an array of objects gives no bindings. Never fails.
    static std::shared_ptr<AppSetting> fromDictionary(const nlohmann::json& dictionary);
    // One object with all 26 keys; EncodingError for a number that is not finite.
    nlohmann::json encode() const;
    // Compact JSON text of encode().
    std::string encodedText() const;
    // Strict: all 26 keys with their types, else DecodingError.
    static std::shared_ptr<AppSetting> decode(const nlohmann::json& json);

    bool operator==(const AppSetting&) const = default;

    // identifier of the record
    const std::string& settingID() const { return settingID_; }
    void setSettingID(std::string value) { settingID_ = std::move(value); }
    // cleared by the screens once their first-run steps have run
    bool firstRun() const { return firstRun_; }
    void setFirstRun(bool value) { firstRun_ = value; }
    bool isPreRelease() const { return isPreRelease_; }
    void setIsPreRelease(bool value) { isPreRelease_ = value; }
    bool signedMailingList() const { return signedMailingList_; }
    void setSignedMailingList(bool value) { signedMailingList_ = value; }
    // the Conductor's background-audio switch
    bool backgroundAudioOn() const { return backgroundAudioOn_; }
    void setBackgroundAudioOn(bool value) { backgroundAudioOn_ = value; }
    // the Conductor's MIDI input channel
    std::int64_t midiChannel() const { return midiChannel_; }
    void setMidiChannel(std::int64_t value) { midiChannel_ = value; }
    // the Conductor listens on every channel
    bool omniMode() const { return omniMode_; }
    void setOmniMode(bool value) { omniMode_ = value; }
    bool pushNotifications() const { return pushNotifications_; }
    void setPushNotifications(bool value) { pushNotifications_ = value; }
    const std::string& userEmail() const { return userEmail_; }
    void setUserEmail(std::string value) { userEmail_ = std::move(value); }
    bool bonusPresets() const { return bonusPresets_; }
    void setBonusPresets(bool value) { bonusPresets_ = value; }
    // exponent of two of the engine's buffer size (5…12)
    std::int64_t bufferLengthRawValue() const { return bufferLengthRawValue_; }
    void setBufferLengthRawValue(std::int64_t value) { bufferLengthRawValue_ = value; }
    // upward pitch-bend range
    float pitchBendUpperSemitones() const { return pitchBendUpperSemitones_; }
    void setPitchBendUpperSemitones(float value) { pitchBendUpperSemitones_ = value; }
    // downward pitch-bend range
    float pitchBendLowerSemitones() const { return pitchBendLowerSemitones_; }
    void setPitchBendLowerSemitones(float value) { pitchBendLowerSemitones_ = value; }
    bool isEasterEggUnlocked() const { return isEasterEggUnlocked_; }
    void setIsEasterEggUnlocked(bool value) { isEasterEggUnlocked_ = value; }
    // keyboard velocity mode: 0 fixed, 1 normal, 2 inverted
    std::int64_t velocitySetting() const { return velocitySetting_; }
    void setVelocitySetting(std::int64_t value) { velocitySetting_ = value; }
    // number of launches
    std::int64_t launches() const { return launches_; }
    void setLaunches(std::int64_t value) { launches_ = value; }
    // version of the factory list last merged into the user's list
    double presetsVersion() const { return presetsVersion_; }
    void setPresetsVersion(double value) { presetsVersion_ = value; }
    bool platinum() const { return platinum_; }
    void setPlatinum(bool value) { platinum_ = value; }
    // the keyboard's key-label mode
    std::int64_t labelMode() const { return labelMode_; }
    void setLabelMode(std::int64_t value) { labelMode_ = value; }
    // octaves the keyboard shows
    std::int64_t octaveRange() const { return octaveRange_; }
    void setOctaveRange(std::int64_t value) { octaveRange_ = value; }
    // the keyboard's dark colour scheme
    bool darkMode() const { return darkMode_; }
    void setDarkMode(bool value) { darkMode_ = value; }
    // the keyboard's fixed velocity
    std::int64_t velocity() const { return velocity_; }
    void setVelocity(std::int64_t value) { velocity_ = value; }
    std::int64_t currentBankIndex() const { return currentBankIndex_; }
    void setCurrentBankIndex(std::int64_t value) { currentBankIndex_ = value; }
    // position of the preset last loaded
    std::int64_t currentPresetIndex() const { return currentPresetIndex_; }
    void setCurrentPresetIndex(std::int64_t value) { currentPresetIndex_ = value; }
    bool firstRunAsAUv3() const { return firstRunAsAUv3_; }
    void setFirstRunAsAUv3(bool value) { firstRunAsAUv3_ = value; }
    // the MIDI-learn bindings, one per instrument parameter
    const std::vector<MIDICCDefinition>& midiCCs() const { return midiCCs_; }
    void setMidiCCs(std::vector<MIDICCDefinition> value) { midiCCs_ = std::move(value); }

private:
    std::string settingID_ = "main";
    bool firstRun_ = true;
    bool isPreRelease_ = false;
    bool signedMailingList_ = false;
    bool backgroundAudioOn_ = false;
    std::int64_t midiChannel_ = 0;
    bool omniMode_ = true;
    bool pushNotifications_ = false;
    std::string userEmail_ = "";
    bool bonusPresets_ = false;
    std::int64_t bufferLengthRawValue_ = 7;
    float pitchBendUpperSemitones_ = 2.0f;
    float pitchBendLowerSemitones_ = 2.0f;
    bool isEasterEggUnlocked_ = false;
    std::int64_t velocitySetting_ = 0;
    std::int64_t launches_ = 0;
    double presetsVersion_ = 1.1;
    bool platinum_ = false;
    std::int64_t labelMode_ = 1;
    std::int64_t octaveRange_ = 2;
    bool darkMode_ = true;
    std::int64_t velocity_ = 127;
    std::int64_t currentBankIndex_ = 0;
    std::int64_t currentPresetIndex_ = 0;
    bool firstRunAsAUv3_ = false;
    std::vector<MIDICCDefinition> midiCCs_;
};
