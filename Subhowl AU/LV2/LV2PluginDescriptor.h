#pragma once

#include "LV2PluginDefinition.h"

#include <lv2/core/lv2.h>

// The C entry points a host calls, each passed on to an LV2PluginInstance, and the state interface.
// One definition per library: the bundle's lv2_descriptor() returns descriptor(lv2PluginDefinition()).
class LV2PluginDescriptor {
public:
    static const LV2_Descriptor* descriptor(const LV2PluginDefinition& definition);
};
