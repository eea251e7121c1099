#pragma once

#include "LV2PluginDefinition.h"

#include <lv2/ui/ui.h>

// The C entry points of a plug-in's interface, each passed on to an LV2PluginInterface, and its idle interface.
// One definition per library: the bundle's lv2ui_descriptor() returns descriptor(lv2PluginDefinition()), none
// when the definition has no interface.
class LV2InterfaceDescriptor {
public:
    static const LV2UI_Descriptor* descriptor(const LV2PluginDefinition& definition);
};
