// The symbols a bundle's library exports: its plug-in and its interface, both made from the bundle's definition.
#include "JackClient.h"
#include "LV2InterfaceDescriptor.h"
#include "LV2PluginDescriptor.h"

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    // Inside a host the plug-in opens no sound-server client of its own (this library's copy of the
    // framework only: the standalone app keeps its JACK audio and MIDI). Hosts ask for the descriptor
    // before they make an instance.
    JackClient::setServerConnectionsAllowed(false);
    return index == 0 ? LV2PluginDescriptor::descriptor(lv2PluginDefinition()) : nullptr;
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    JackClient::setServerConnectionsAllowed(false);
    return index == 0 ? LV2InterfaceDescriptor::descriptor(lv2PluginDefinition()) : nullptr;
}
