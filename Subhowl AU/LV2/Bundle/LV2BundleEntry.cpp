// The one symbol a bundle's library exports: its plug-in, made from the bundle's definition.
#include "LV2PluginDescriptor.h"

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? LV2PluginDescriptor::descriptor(lv2PluginDefinition()) : nullptr;
}
