// Descriptions of the system's MIDI endpoints.
#include "SXMIDI.h"

namespace {
EndpointInfo describe(MIDIEndpointRef endpoint) {
    auto text = [endpoint](const std::string& property) {
        std::string value;
        return MIDIObjectGetStringProperty(endpoint, property, &value) == noErr ? value : std::string();
    };
    EndpointInfo info;
    info.name = text(kMIDIPropertyName);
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
}  // namespace

std::vector<EndpointInfo> SXMIDI::destinationInfos() const {
    std::vector<EndpointInfo> infos;
    for (ItemCount i = 0, n = MIDIGetNumberOfDestinations(); i < n; ++i) infos.push_back(describe(MIDIGetDestination(i)));
    return infos;
}

std::vector<EndpointInfo> SXMIDI::inputInfos() const {
    std::vector<EndpointInfo> infos;
    for (ItemCount i = 0, n = MIDIGetNumberOfSources(); i < n; ++i) infos.push_back(describe(MIDIGetSource(i)));
    return infos;
}
