/*
 * Hashes endpoint records and converts them to and from JSON. Hashing folds the fields one after
 * another into a running seed, while decoding checks that each number fits its field's type before
 * narrowing it.
 */
#include "EndpointInfo.h"

#include <functional>
#include <limits>

namespace {
// Mixing in the shifted seed makes the order of the fields count, so swapping name and model
// normally gives another hash.
void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// A whole number within T's range; anything else is a type error, as for a mistyped key.
template <typename T>
T integer(const nlohmann::json& value, const char* key) {
    // Signed and unsigned numbers are each compared in their own 64-bit type, so neither wraps
    // before the check: for uint32_t both 4294967296 and -1 are refused. A floating-point 3.0 is
    // not an integer here and throws as well.
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            auto n = value.get<uint64_t>();
            if (n <= static_cast<uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n);
        } else {
            auto n = value.get<int64_t>();
            if (n >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
                n <= static_cast<int64_t>(std::numeric_limits<T>::max()))
                return static_cast<T>(n);
        }
    }
    throw nlohmann::json::type_error::create(302, std::string("\"") + key + "\" is not a fitting whole number", &value);
}
}  // namespace

std::size_t EndpointInfo::hashValue() const {
    std::size_t seed = 0;
    std::hash<std::string> text;
    for (const auto* field : {&name, &displayName, &model, &manufacturer, &image, &driverOwner})
        combine(seed, text(*field));
    combine(seed, std::hash<int32_t>{}(midiUniqueID));
    // The presence flag goes in first, so that an absent port and a port of 0 are mixed
    // differently.
    combine(seed, midiPortRef ? 1 : 0);
    if (midiPortRef) combine(seed, std::hash<uint32_t>{}(*midiPortRef));
    return seed;
}

void to_json(nlohmann::json& json, const EndpointInfo& info) {
    json = nlohmann::json::object();
    json["name"] = info.name;
    json["displayName"] = info.displayName;
    json["model"] = info.model;
    json["manufacturer"] = info.manufacturer;
    json["image"] = info.image;
    json["driverOwner"] = info.driverOwner;
    json["midiUniqueID"] = info.midiUniqueID;
    json["midiEndpointRef"] = info.midiEndpointRef;
    // An absent port writes no key, which from_json reads back as absent; a null value would make
    // it throw instead.
    if (info.midiPortRef) json["midiPortRef"] = *info.midiPortRef;
}

void from_json(const nlohmann::json& json, EndpointInfo& info) {
    // Reading into a local record leaves the caller's info unchanged when a key is missing or a
    // value does not fit.
    EndpointInfo read;
    read.name = json.at("name").get<std::string>();
    read.displayName = json.at("displayName").get<std::string>();
    read.model = json.at("model").get<std::string>();
    read.manufacturer = json.at("manufacturer").get<std::string>();
    read.image = json.at("image").get<std::string>();
    read.driverOwner = json.at("driverOwner").get<std::string>();
    read.midiUniqueID = integer<MIDIUniqueID>(json.at("midiUniqueID"), "midiUniqueID");
    read.midiEndpointRef = integer<MIDIEndpointRef>(json.at("midiEndpointRef"), "midiEndpointRef");
    if (auto it = json.find("midiPortRef"); it != json.end()) read.midiPortRef = integer<MIDIPortRef>(*it, "midiPortRef");
    info = std::move(read);
}
