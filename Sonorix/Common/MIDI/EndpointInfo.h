#pragma once

#include "MIDITypes.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>

// What a user interface or a saved configuration shows of one MIDI endpoint. Equality and hashing
// leave out the endpoint reference (it changes between runs).
struct EndpointInfo {
    std::string name;
    std::string displayName;
    std::string model;
    std::string manufacturer;
    std::string image;
    std::string driverOwner;
    MIDIUniqueID midiUniqueID = 0;
    MIDIEndpointRef midiEndpointRef = 0;
    std::optional<MIDIPortRef> midiPortRef;

    bool operator==(const EndpointInfo& other) const {
        return name == other.name && displayName == other.displayName && model == other.model &&
               manufacturer == other.manufacturer && image == other.image && driverOwner == other.driverOwner &&
               midiUniqueID == other.midiUniqueID && midiPortRef == other.midiPortRef;
    }
    std::size_t hashValue() const;
};

// Keys "name", "displayName", "model", "manufacturer", "image", "driverOwner", "midiUniqueID",
// "midiEndpointRef" and, when present, "midiPortRef". Decoding needs every key but the last and throws
// nlohmann::json::exception on a missing or mistyped one.
void to_json(nlohmann::json& json, const EndpointInfo& info);
void from_json(const nlohmann::json& json, EndpointInfo& info);

template <>
struct std::hash<EndpointInfo> {
    std::size_t operator()(const EndpointInfo& info) const { return info.hashValue(); }
};
