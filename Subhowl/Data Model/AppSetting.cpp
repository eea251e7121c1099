/*
 * Converts the settings record to and from JSON, with two ways of reading. fromDictionary is
 * lenient and starts from the defaults, replacing just the fields it can read, while decode is
 * strict and gives a record only when the whole object fits. encode writes the form that both
 * read, and encodedText turns it into text. The key names are spelled out separately in keys,
 * fromDictionary, encode and decode, so a new field has to be added to all four under the same
 * spelling, and strict decoding then refuses text written before that field existed.
 */
#include "AppSetting.h"

#include "JSONFields.h"

using json = nlohmann::json;

const std::vector<std::string>& AppSetting::keys() {
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const std::vector<std::string> names{
        "settingID",
        "firstRun",
        "isPreRelease",
        "signedMailingList",
        "backgroundAudioOn",
        "midiChannel",
        "omniMode",
        "pushNotifications",
        "userEmail",
        "bonusPresets",
        "bufferLengthRawValue",
        "pitchBendUpperSemitones",
        "pitchBendLowerSemitones",
        "isEasterEggUnlocked",
        "velocitySetting",
        "launches",
        "presetsVersion",
        "platinum",
        "labelMode",
        "octaveRange",
        "darkMode",
        "velocity",
        "currentBankIndex",
        "currentPresetIndex",
        "firstRunAsAUv3",
        "midiCCs",
    };
    return names;
}

// Starts from a default record and overwrites a field only when its helper returns a value. For
// example, {"launches": 3, "darkMode": "yes"} gives launches 3 and leaves darkMode at its default,
// true. A top level that is not an object leaves the whole record at its defaults.
std::shared_ptr<AppSetting> AppSetting::fromDictionary(const json& dictionary) {
    auto setting = make();
    if (auto v = JSONFields::text(dictionary, "settingID")) setting->settingID_ = *v;
    if (auto v = JSONFields::integer(dictionary, "launches")) setting->launches_ = *v;
    if (auto v = JSONFields::boolean(dictionary, "firstRun")) setting->firstRun_ = *v;
    if (auto v = JSONFields::boolean(dictionary, "firstRunAsAUv3")) setting->firstRunAsAUv3_ = *v;
    if (auto v = JSONFields::boolean(dictionary, "bonusPresets")) setting->bonusPresets_ = *v;
    if (auto v = JSONFields::integer(dictionary, "bufferLengthRawValue")) setting->bufferLengthRawValue_ = *v;
    if (auto v = JSONFields::singleNumber(dictionary, "pitchBendUpperSemitones")) setting->pitchBendUpperSemitones_ = *v;
    if (auto v = JSONFields::singleNumber(dictionary, "pitchBendLowerSemitones")) setting->pitchBendLowerSemitones_ = *v;
    if (auto v = JSONFields::boolean(dictionary, "platinum")) setting->platinum_ = *v;
    if (auto v = JSONFields::integer(dictionary, "currentBankIndex")) setting->currentBankIndex_ = *v;
    if (auto v = JSONFields::integer(dictionary, "currentPresetIndex")) setting->currentPresetIndex_ = *v;
    if (auto v = JSONFields::boolean(dictionary, "isPreRelease")) setting->isPreRelease_ = *v;
    if (auto v = JSONFields::boolean(dictionary, "signedMailingList")) setting->signedMailingList_ = *v;
    if (auto v = JSONFields::doubleNumber(dictionary, "presetsVersion")) setting->presetsVersion_ = *v;
    if (auto v = JSONFields::boolean(dictionary, "backgroundAudioOn")) setting->backgroundAudioOn_ = *v;
    if (auto v = JSONFields::integer(dictionary, "midiChannel")) setting->midiChannel_ = *v;
    if (auto v = JSONFields::boolean(dictionary, "omniMode")) setting->omniMode_ = *v;
    if (auto v = JSONFields::boolean(dictionary, "pushNotifications")) setting->pushNotifications_ = *v;
    if (auto v = JSONFields::text(dictionary, "userEmail")) setting->userEmail_ = *v;
    if (auto v = JSONFields::boolean(dictionary, "isEasterEggUnlocked")) setting->isEasterEggUnlocked_ = *v;
    if (auto v = JSONFields::integer(dictionary, "velocitySetting")) setting->velocitySetting_ = *v;
    if (auto v = JSONFields::integer(dictionary, "labelMode")) setting->labelMode_ = *v;
    if (auto v = JSONFields::integer(dictionary, "octaveRange")) setting->octaveRange_ = *v;
    if (auto v = JSONFields::boolean(dictionary, "darkMode")) setting->darkMode_ = *v;
    if (auto v = JSONFields::integer(dictionary, "velocity")) setting->velocity_ = *v;

    auto ccs = dictionary.is_object() ? dictionary.find("midiCCs") : dictionary.end();
    // The object test comes first, so the iterator is used only when it came from a real lookup; a
    // missing or non-array "midiCCs" keeps the default empty list.
    if (dictionary.is_object() && ccs != dictionary.end() && ccs->is_array()) {
        std::vector<MIDICCDefinition> definitions;
        bool allObjects = true;
        for (const auto& element : *ccs) {
            // One element that is not an object discards the whole list, even the bindings already
            // collected: [{...}, 5] gives none. An object that yields no definition is merely
            // skipped, and its neighbours stay.
            if (!element.is_object()) {
                allObjects = false;
                break;
            }
            if (auto definition = MIDICCDefinition::fromDictionary(element)) definitions.push_back(std::move(*definition));
        }
        // Stored only after the loop has seen every element, so a partly read list never reaches
        // the record.
        if (allObjects) setting->midiCCs_ = std::move(definitions);
    }
    return setting;
}

// The default nlohmann object sorts its keys, so the output is in alphabetical order whatever the
// order of these assignments.
json AppSetting::encode() const {
    json object = json::object();
    object["settingID"] = settingID_;
    object["firstRun"] = firstRun_;
    object["isPreRelease"] = isPreRelease_;
    object["signedMailingList"] = signedMailingList_;
    object["backgroundAudioOn"] = backgroundAudioOn_;
    object["midiChannel"] = midiChannel_;
    object["omniMode"] = omniMode_;
    object["pushNotifications"] = pushNotifications_;
    object["userEmail"] = userEmail_;
    object["bonusPresets"] = bonusPresets_;
    object["bufferLengthRawValue"] = bufferLengthRawValue_;
    // JSON has no form for NaN or infinity, so the floating-point fields go through helpers that
    // refuse them, and are given the key name as well; a refusal leaves the caller with no object
    // at all.
    object["pitchBendUpperSemitones"] = JSONFields::encodeSingle(pitchBendUpperSemitones_, "pitchBendUpperSemitones");
    object["pitchBendLowerSemitones"] = JSONFields::encodeSingle(pitchBendLowerSemitones_, "pitchBendLowerSemitones");
    object["isEasterEggUnlocked"] = isEasterEggUnlocked_;
    object["velocitySetting"] = velocitySetting_;
    object["launches"] = launches_;
    object["presetsVersion"] = JSONFields::encodeDouble(presetsVersion_, "presetsVersion");
    object["platinum"] = platinum_;
    object["labelMode"] = labelMode_;
    object["octaveRange"] = octaveRange_;
    object["darkMode"] = darkMode_;
    object["velocity"] = velocity_;
    object["currentBankIndex"] = currentBankIndex_;
    object["currentPresetIndex"] = currentPresetIndex_;
    object["firstRunAsAUv3"] = firstRunAsAUv3_;
    // Starts as an array rather than null, so a record without bindings writes [] and passes the
    // array check in decode. The bindings keep their order.
    json bindings = json::array();
    for (const auto& definition : midiCCs_) bindings.push_back(definition.encode());
    object["midiCCs"] = std::move(bindings);
    return object;
}

// An indent of -1 puts everything on one line, and false leaves non-ASCII characters unescaped.
// With the replace handler, invalid UTF-8 in a string such as userEmail_ becomes U+FFFD instead of
// making dump throw, so such a string does not read back identical.
std::string AppSetting::encodedText() const { return encode().dump(-1, ' ', false, json::error_handler_t::replace); }

// Fills a local record and returns it only at the end, so an exception from any field leaves the
// caller with nothing half read. The parameter hides the file's json alias: inside this body json
// is the value, not the type.
std::shared_ptr<AppSetting> AppSetting::decode(const json& json) {
    // Rejects anything but an object before the first key is looked up.
    JSONFields::requireObject(json);
    auto setting = make();
    setting->settingID_ = JSONFields::requireText(json, "settingID");
    setting->firstRun_ = JSONFields::requireBoolean(json, "firstRun");
    setting->isPreRelease_ = JSONFields::requireBoolean(json, "isPreRelease");
    setting->signedMailingList_ = JSONFields::requireBoolean(json, "signedMailingList");
    setting->backgroundAudioOn_ = JSONFields::requireBoolean(json, "backgroundAudioOn");
    setting->midiChannel_ = JSONFields::requireInteger(json, "midiChannel");
    setting->omniMode_ = JSONFields::requireBoolean(json, "omniMode");
    setting->pushNotifications_ = JSONFields::requireBoolean(json, "pushNotifications");
    setting->userEmail_ = JSONFields::requireText(json, "userEmail");
    setting->bonusPresets_ = JSONFields::requireBoolean(json, "bonusPresets");
    setting->bufferLengthRawValue_ = JSONFields::requireInteger(json, "bufferLengthRawValue");
    setting->pitchBendUpperSemitones_ = JSONFields::requireSingle(json, "pitchBendUpperSemitones");
    setting->pitchBendLowerSemitones_ = JSONFields::requireSingle(json, "pitchBendLowerSemitones");
    setting->isEasterEggUnlocked_ = JSONFields::requireBoolean(json, "isEasterEggUnlocked");
    setting->velocitySetting_ = JSONFields::requireInteger(json, "velocitySetting");
    setting->launches_ = JSONFields::requireInteger(json, "launches");
    setting->presetsVersion_ = JSONFields::requireDouble(json, "presetsVersion");
    setting->platinum_ = JSONFields::requireBoolean(json, "platinum");
    setting->labelMode_ = JSONFields::requireInteger(json, "labelMode");
    setting->octaveRange_ = JSONFields::requireInteger(json, "octaveRange");
    setting->darkMode_ = JSONFields::requireBoolean(json, "darkMode");
    setting->velocity_ = JSONFields::requireInteger(json, "velocity");
    setting->currentBankIndex_ = JSONFields::requireInteger(json, "currentBankIndex");
    setting->currentPresetIndex_ = JSONFields::requireInteger(json, "currentPresetIndex");
    setting->firstRunAsAUv3_ = JSONFields::requireBoolean(json, "firstRunAsAUv3");
    std::vector<MIDICCDefinition> definitions;
    // Unlike fromDictionary, no element is skipped here: each one goes through the strict decode
    // of its own type, so the list keeps the length and order of the array.
    for (const auto& element : JSONFields::requireArray(json, "midiCCs")) definitions.push_back(MIDICCDefinition::decode(element));
    setting->midiCCs_ = std::move(definitions);
    return setting;
}
