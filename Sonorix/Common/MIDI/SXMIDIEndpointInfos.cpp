// Descriptions of the system's MIDI endpoints.
#include "SXMIDI.h"

#include <algorithm>
#include <optional>

namespace {
// None for an endpoint that is gone.
std::optional<EndpointInfo> describe(MIDIEndpointRef endpoint) {
    std::string name;
    if (endpoint == 0 || MIDIObjectGetStringProperty(endpoint, kMIDIPropertyName, &name) == kMIDIObjectNotFound)
        return std::nullopt;
    auto text = [endpoint](const std::string& property) {
        std::string value;
        return MIDIObjectGetStringProperty(endpoint, property, &value) == noErr ? value : std::string();
    };
    EndpointInfo info;
    info.name = name;
    info.displayName = text(kMIDIPropertyDisplayName);
    info.model = text(kMIDIPropertyModel);
    info.manufacturer = text(kMIDIPropertyManufacturer);
    info.image = text(kMIDIPropertyImage);
    info.driverOwner = text(kMIDIPropertyDriverOwner);
    int32_t uid = 0;
    info.midiUniqueID = MIDIObjectGetIntegerProperty(endpoint, kMIDIPropertyUniqueID, &uid) == noErr ? uid : 0;
    info.midiEndpointRef = endpoint;
    return info;
}

// The endpoints listed now, each once. Other processes' endpoints come and go while the list is read by index, and
// one that goes moves those after it: an index past the list's new end, an endpoint met twice and one gone before
// it is described are left out (the change that moved them brings its own setup-change notice).
std::vector<EndpointInfo> describeListed(ItemCount count, MIDIEndpointRef (*endpointAt)(ItemCount)) {
    std::vector<EndpointInfo> infos;
    for (ItemCount i = 0; i < count; ++i) {
        const MIDIEndpointRef endpoint = endpointAt(i);
        const auto same = [endpoint](const EndpointInfo& info) { return info.midiEndpointRef == endpoint; };
        if (std::any_of(infos.begin(), infos.end(), same)) continue;
        if (auto info = describe(endpoint)) infos.push_back(std::move(*info));
    }
    return infos;
}
}  // namespace

std::vector<EndpointInfo> SXMIDI::destinationInfos() const {
    return describeListed(MIDIGetNumberOfDestinations(), MIDIGetDestination);
}

std::vector<EndpointInfo> SXMIDI::inputInfos() const { return describeListed(MIDIGetNumberOfSources(), MIDIGetSource); }
