/*
 * Builds presets from a name, a parsed preset file, a saved state or a strict record, and writes
 * them back as JSON. The two lenient readers start from defaults and overwrite only what the input
 * supplies, while decode() throws at the first entry that does not fit. Texts and pairs are
 * guarded by the preset's mutex and the numbers and flags are atomics, so copy() and encode() take
 * the first group under one lock and load the rest after it. The version given to new presets
 * comes from a process-wide source with a mutex of its own.
 */
#include "SubhowlPreset.h"

#include "Bundle.h"
#include "JSONFields.h"
#include "UUID.h"

#include <mutex>

using json = nlohmann::json;

namespace {

// Guards the function object returned by versionSource(); both places that touch it hold this
// lock.
std::mutex sourceMutex;
std::function<std::optional<std::string>()>& versionSource() {
    static std::function<std::optional<std::string>()> source;
    return source;
}

}  // namespace

// Members are initialised in the order the class declares them, uid_ before originalUid_, so the
// last initialiser copies a finished uid.
SubhowlPreset::SubhowlPreset(std::string name)
    : uid_(newUUIDText()), name_(std::move(name)), version_(bundleVersion()), originalUid_(uid_) {}

std::shared_ptr<SubhowlPreset> SubhowlPreset::make(std::string name) {
    return std::make_shared<SubhowlPreset>(std::move(name));
}

std::string SubhowlPreset::bundleVersion() {
    std::function<std::optional<std::string>()> source;
    {
        // Only the copy is made under the lock. The source runs after it is released, so one that
        // itself calls bundleVersion() or setBundleVersionSource() does not block on this
        // non-recursive mutex.
        std::lock_guard lock(sourceMutex);
        source = versionSource();
    }
    // A source that is set but gives none leads to unknownVersion; the main bundle is asked only
    // while no source is set.
    auto version = source ? source() : mainBundleVersion();
    return version.value_or(unknownVersion);
}

void SubhowlPreset::setBundleVersionSource(std::function<std::optional<std::string>()> source) {
    std::lock_guard lock(sourceMutex);
    versionSource() = std::move(source);
}

std::optional<std::string> SubhowlPreset::mainBundleVersion() {
    auto version = Bundle::main()->objectForInfoDictionaryKey("CFBundleVersion");
    if (!version || !version->is_string()) return std::nullopt;
    return version->get<std::string>();
}

std::string SubhowlPreset::newUUIDText() { return UUID().uuidString(); }

std::string SubhowlPreset::trimmedName(const std::string& name) {
    const char* space = " \t\n\r\v\f";
    const auto first = name.find_first_not_of(space);
    // A name of nothing but white space comes back empty; without this return, substr would throw
    // on npos.
    if (first == std::string::npos) return {};
    // For "  Deep Sub" and a line break, first is 2 and the last kept index 9, so 9 - 2 + 1 = 8
    // characters remain.
    return name.substr(first, name.find_last_not_of(space) - first + 1);
}

std::shared_ptr<SubhowlPreset> SubhowlPreset::fromDictionary(const json& dictionary) {
    // The constructor taking Unset is private, out of reach of make_shared, hence the plain new.
    // It leaves uid, original uid and version empty, so each must be set below.
    std::shared_ptr<SubhowlPreset> preset(new SubhowlPreset(dictionaryName, Unset{}));
    auto uid = JSONFields::text(dictionary, "uid");
    preset->uid_ = uid ? std::move(*uid) : newUUIDText();
    preset->originalUid_ = preset->uid_;
    if (auto name = JSONFields::text(dictionary, "name")) preset->name_ = std::move(*name);
    if (auto position = JSONFields::integer(dictionary, "position")) preset->position_ = *position;
    if (auto info = JSONFields::text(dictionary, "infoText")) preset->infoText_ = std::move(*info);
    if (auto wheel = JSONFields::integer(dictionary, "modWheelDestination"))
        preset->modWheelDestination_ = modwheelDestinationFromRawValue(*wheel).value_or(ModwheelDestination::vibrato);
    if (auto user = JSONFields::boolean(dictionary, "isUser")) preset->isUser_ = *user;
    if (auto favorite = JSONFields::boolean(dictionary, "isFavorite")) preset->isFavorite_ = *favorite;
    auto version = JSONFields::text(dictionary, "version");
    preset->version_ = version ? std::move(*version) : bundleVersion();

    auto values = dictionary.is_object() ? dictionary.find("parameterValues") : dictionary.end();
    if (dictionary.is_object() && values != dictionary.end() && values->is_array()) {
        // Gathered apart from the preset and moved in only when each element was an object: with a
        // number as second of three elements, the pair already built from the first is dropped
        // too.
        Pairs pairs;
        pairs.reserve(values->size());
        bool allObjects = true;
        for (const auto& element : *values) {
            if (!element.is_object()) {
                allObjects = false;
                break;
            }
            // An object lacking a usable identifier or value is still kept, with an empty
            // identifier or 0, where fromStateDictionary() would skip the pair that has no
            // identifier.
            pairs.push_back(ParameterValuePair::make(JSONFields::text(element, "identifier").value_or(""),
                                                     JSONFields::singleNumber(element, "value").value_or(0.0f)));
        }
        if (allObjects) preset->parameterValues_ = std::move(pairs);
    }
    return preset;
}

bool SubhowlPreset::hasPresetField(const json& dictionary) {
    if (!dictionary.is_object()) return false;
    for (const char* key : {"uid", "name", "infoText", "version", "originalUid"})
        if (JSONFields::text(dictionary, key)) return true;
    for (const char* key : {"position", "modWheelDestination"})
        if (JSONFields::integer(dictionary, key)) return true;
    for (const char* key : {"isUser", "isFavorite"})
        if (JSONFields::boolean(dictionary, key)) return true;
    const auto values = dictionary.find("parameterValues");
    // An empty array is enough; the elements are not looked at.
    return values != dictionary.end() && values->is_array();
}

std::shared_ptr<SubhowlPreset> SubhowlPreset::fromStateDictionary(const json& dictionary) {
    // make() has already given a fresh uid, which stays when the state names none.
    auto preset = make(dictionaryName);
    if (auto uid = JSONFields::text(dictionary, "uid")) preset->uid_ = *uid;
    // Must follow the line that takes the stored uid: the fallback is the uid in force now, not
    // the one make() generated.
    preset->originalUid_ = JSONFields::text(dictionary, "originalUid").value_or(preset->uid_);
    if (auto name = JSONFields::text(dictionary, "name")) preset->name_ = *name;
    if (auto position = JSONFields::integer(dictionary, "position")) preset->position_ = *position;
    preset->infoText_ = JSONFields::text(dictionary, "infoText").value_or("Your Preset");
    // An empty optional never equals 1, so a missing entry gives vibrato, as does any number but
    // 1.
    preset->modWheelDestination_ = JSONFields::integer(dictionary, "modWheelDestination") == 1
                                       ? ModwheelDestination::noDestination
                                       : ModwheelDestination::vibrato;
    if (auto user = JSONFields::boolean(dictionary, "isUser")) preset->isUser_ = *user;
    // Unlike fromDictionary(), a state without a version is not credited with the running
    // bundle's.
    preset->version_ = JSONFields::text(dictionary, "version").value_or(unknownVersion);
    if (auto favorite = JSONFields::boolean(dictionary, "isFavorite")) preset->isFavorite_ = *favorite;

    auto values = dictionary.is_object() ? dictionary.find("parameterValues") : dictionary.end();
    if (dictionary.is_object() && values != dictionary.end() && values->is_array()) {
        Pairs pairs;
        bool allObjects = true;
        for (const auto& element : *values) {
            if (!element.is_object()) {
                allObjects = false;
                break;
            }
            auto identifier = JSONFields::text(element, "identifier");
            // A faulty object costs only its own pair, whereas an element that is no object ends
            // the loop and discards them all.
            if (!identifier) continue;
            auto value = element.find("value");
            if (value == element.end()) continue;
            if (value->is_string()) {
                // Text that does not parse as a number still yields a pair, with value 0; a value
                // that is neither text nor convertible to a number yields none.
                pairs.push_back(ParameterValuePair::make(*identifier,
                                                         JSONFields::parseSingle(value->get<std::string>()).value_or(0.0f)));
            } else if (auto number = JSONFields::asSingle(*value)) {
                pairs.push_back(ParameterValuePair::make(*identifier, *number));
            }
        }
        if (allObjects) preset->parameterValues_ = std::move(pairs);
    }
    return preset;
}

std::vector<std::shared_ptr<SubhowlPreset>> SubhowlPreset::presetsFromArray(const json& array) {
    std::vector<std::shared_ptr<SubhowlPreset>> presets;
    if (!array.is_array()) return presets;
    for (const auto& element : array)
        if (element.is_object()) presets.push_back(fromDictionary(element));
    return presets;
}

std::shared_ptr<SubhowlPreset> SubhowlPreset::copy() const {
    // Nobody else holds the twin yet, so its fields are written without taking its own lock. Its
    // unlisted mark keeps the default, false.
    std::shared_ptr<SubhowlPreset> twin(new SubhowlPreset({}, Unset{}));
    {
        // Read the fields directly in here: getters such as uid() lock this same mutex and would
        // deadlock.
        std::lock_guard lock(mutex_);
        twin->uid_ = uid_;
        twin->name_ = name_;
        twin->infoText_ = infoText_;
        twin->version_ = version_;
        twin->originalUid_ = originalUid_;
        twin->parameterValues_ = parameterValues_;
    }
    // These getters load atomics and need no lock, so a change made just after the block above can
    // already show in them.
    twin->setPosition(position());
    twin->setModWheelDestination(modWheelDestination());
    twin->setIsUser(isUser());
    twin->setIsFavorite(isFavorite());
    return twin;
}

json SubhowlPreset::encode() const {
    json values = json::array();
    json object = json::object();
    {
        // The texts and pairs of one moment: a rename on another thread is in the record whole, or not at all.
        std::lock_guard lock(mutex_);
        // If a pair refuses to encode, the exception leaves through the lock guard, which releases
        // the mutex.
        for (const auto& pair : parameterValues_) values.push_back(pair->encode());
        object["uid"] = uid_;
        object["name"] = name_;
        object["infoText"] = infoText_;
        object["version"] = version_;
        object["originalUid"] = originalUid_;
    }
    object["position"] = position();
    object["modWheelDestination"] = static_cast<int>(modWheelDestination());
    object["isUser"] = isUser();
    object["isFavorite"] = isFavorite();
    object["parameterValues"] = std::move(values);
    return object;
}

std::string SubhowlPreset::encodedText() const {
    // Text set in code may hold broken UTF-8; it is written with replacement characters rather than refused.
    return encode().dump(-1, ' ', false, json::error_handler_t::replace);
}

std::shared_ptr<SubhowlPreset> SubhowlPreset::decode(const json& json) {
    JSONFields::requireObject(json);
    // The uid, original uid and version that make() fills in are all replaced below; a throw on
    // the way frees the half-filled preset with its pointer.
    auto preset = make(JSONFields::requireText(json, "name"));
    preset->uid_ = JSONFields::requireText(json, "uid");
    preset->position_ = JSONFields::requireInteger(json, "position");
    preset->infoText_ = JSONFields::requireText(json, "infoText");
    auto wheel = modwheelDestinationFromRawValue(JSONFields::requireInteger(json, "modWheelDestination"));
    // The lenient readers turn such a number into vibrato; here it rejects the whole record.
    if (!wheel) throw JSONFields::DecodingError("key \"modWheelDestination\" is not 0 or 1");
    preset->modWheelDestination_ = *wheel;
    preset->isUser_ = JSONFields::requireBoolean(json, "isUser");
    preset->isFavorite_ = JSONFields::requireBoolean(json, "isFavorite");
    preset->version_ = JSONFields::requireText(json, "version");
    preset->originalUid_ = JSONFields::requireText(json, "originalUid");
    Pairs pairs;
    for (const auto& element : JSONFields::requireArray(json, "parameterValues"))
        pairs.push_back(ParameterValuePair::decode(element));
    preset->parameterValues_ = std::move(pairs);
    return preset;
}

std::optional<json> SubhowlPreset::dictionary() const {
    try {
        // Going through the text gives the values a reader of the written form would get,
        // including replacement characters for broken UTF-8. An exception from encoding or parsing
        // ends as none.
        auto parsed = json::parse(encodedText());
        if (parsed.is_object()) return parsed;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}
