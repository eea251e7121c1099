#pragma once

#include "ModwheelDestination.h"
#include "ParameterValuePair.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class BaseParameter;
class Conductor;

// A named snapshot of the instrument's sound: one identifier/value pair per parameter, the mod-wheel
// routing and bookkeeping. Shared by the preset list, the Conductor and the screens; changed in place on the
// interface's thread, and read on any (a host saves its state, naming the current preset, on a thread of its own):
// each field is read and written whole, and the texts and pairs are handed out as copies.
class SubhowlPreset {
public:
    using Pairs = std::vector<std::shared_ptr<ParameterValuePair>>;

    static constexpr const char* defaultInfoText = "Special Edition Sub Bass preset.";
    static constexpr const char* dictionaryName = "PresetFromDictionary";
    static constexpr const char* unknownVersion = "unknown version";

    // A new preset: new uid (original uid the same), position 0, default info text, vibrato, not user,
    // not favourite, the bundle version, no pairs.
    explicit SubhowlPreset(std::string name);
    static std::shared_ptr<SubhowlPreset> make(std::string name);

    // From a parsed preset file's object; every missing or mistyped entry takes its default. Never fails.
    // "originalUid" is not read (it becomes the uid), and one element of "parameterValues" that is not an
    // object leaves the preset without any pair.
    static std::shared_ptr<SubhowlPreset> fromDictionary(const nlohmann::json& dictionary);
    // Whether an object carries at least one of a preset's fields with its type: what tells a preset file from
    // any other JSON object, which fromDictionary() would still turn into a preset of defaults.
    static bool hasPresetField(const nlohmann::json& dictionary);
    // From the Audio Unit's saved state; reads "originalUid", takes text values, drops bad pairs. Never fails.
    static std::shared_ptr<SubhowlPreset> fromStateDictionary(const nlohmann::json& dictionary);
    // The elements of an array that are objects, as presets through fromDictionary; others skipped.
    static std::vector<std::shared_ptr<SubhowlPreset>> presetsFromArray(const nlohmann::json& array);
    // A new object holding what this one holds, its pairs the same (they never change); not unlisted.
    std::shared_ptr<SubhowlPreset> copy() const;

    // The ten keys; EncodingError for a pair value that is not finite.
    nlohmann::json encode() const;
    // Compact JSON text of encode().
    std::string encodedText() const;
    // Strict: all ten keys with their exact types and a mod-wheel destination 0 or 1, else DecodingError.
    static std::shared_ptr<SubhowlPreset> decode(const nlohmann::json& json);
    // The JSON form as an object, or none when the preset cannot be encoded.
    std::optional<nlohmann::json> dictionary() const;

    // The bundle version that new presets take: from the version source, "unknown version" when it gives
    // none. The source is the main bundle's "CFBundleVersion" text until one is set (none: back to it).
    static std::string bundleVersion();
    static void setBundleVersionSource(std::function<std::optional<std::string>()> source);
    // The main bundle's "CFBundleVersion" when it is a text.
    static std::optional<std::string> mainBundleVersion();

    // Replaces the pairs by the conductor's current parameter values, in parameter order, and takes its
    // mod-wheel routing. (Defined with the conductor.)
    void storeValues(const Conductor& conductor);
    // Whether the conductor's current values are exactly those that loading this preset would give (a
    // missing pair stands for the parameter's default); true without a conductor. (Defined with the conductor.)
    bool matchesValues(const Conductor* conductor) const;
    // The value loading this preset gives the parameter: its first pair's, else the parameter's default.
    // (Defined with the conductor.)
    float value(BaseParameter which) const;
    // Whether loading the other preset gives exactly the sound loading this one gives: every parameter's value
    // and the mod-wheel routing. (Defined with the conductor.)
    bool soundsAs(const SubhowlPreset& other) const;

    // A new random UUID text, upper case, 8-4-4-4-12.
    static std::string newUUIDText();
    // A name as the list stores it: without white space and line breaks at either end.
    static std::string trimmedName(const std::string& name);

    std::string uid() const { return read(uid_); }
    void setUid(std::string value) { write(uid_, std::move(value)); }
    std::string name() const { return read(name_); }
    void setName(std::string value) { write(name_, std::move(value)); }
    std::int64_t position() const { return position_.load(std::memory_order_relaxed); }
    void setPosition(std::int64_t value) { position_.store(value, std::memory_order_relaxed); }
    std::string infoText() const { return read(infoText_); }
    void setInfoText(std::string value) { write(infoText_, std::move(value)); }
    ModwheelDestination modWheelDestination() const { return modWheelDestination_.load(std::memory_order_relaxed); }
    void setModWheelDestination(ModwheelDestination value) {
        modWheelDestination_.store(value, std::memory_order_relaxed);
    }
    bool isUser() const { return isUser_.load(std::memory_order_relaxed); }
    void setIsUser(bool value) { isUser_.store(value, std::memory_order_relaxed); }
    bool isFavorite() const { return isFavorite_.load(std::memory_order_relaxed); }
    void setIsFavorite(bool value) { isFavorite_.store(value, std::memory_order_relaxed); }
    std::string version() const { return read(version_); }
    void setVersion(std::string value) { write(version_, std::move(value)); }
    std::string originalUid() const { return read(originalUid_); }
    void setOriginalUid(std::string value) { write(originalUid_, std::move(value)); }
    // The pairs themselves are never changed: a new sound replaces them all.
    Pairs parameterValues() const { return read(parameterValues_); }
    void setParameterValues(Pairs value) { write(parameterValues_, std::move(value)); }

    // A preset played as a host named it while the list does not hold it so (its uid listed with another name or
    // sound, or not at all). The screens show it apart from the list's rows and never save it into the listed
    // preset of its uid. Kept with this object only: never written, never read.
    bool isUnlisted() const { return isUnlisted_.load(std::memory_order_relaxed); }
    void setIsUnlisted(bool value) { isUnlisted_.store(value, std::memory_order_relaxed); }

private:
    // A preset whose uid and version its reader sets: no UUID or bundle version is made only to be replaced.
    struct Unset {};
    SubhowlPreset(std::string name, Unset) : name_(std::move(name)) {}

    template <typename T>
    T read(const T& field) const {
        std::lock_guard lock(mutex_);
        return field;
    }
    template <typename T>
    void write(T& field, T value) {
        std::lock_guard lock(mutex_);
        field = std::move(value);
    }

    mutable std::mutex mutex_;  // the texts and the pairs
    std::string uid_;
    std::string name_;
    std::atomic<std::int64_t> position_{0};
    std::string infoText_ = defaultInfoText;
    std::atomic<ModwheelDestination> modWheelDestination_{ModwheelDestination::vibrato};
    std::atomic<bool> isUser_{false};
    std::atomic<bool> isFavorite_{false};
    std::string version_;
    std::string originalUid_;
    Pairs parameterValues_;
    std::atomic<bool> isUnlisted_{false};
};
