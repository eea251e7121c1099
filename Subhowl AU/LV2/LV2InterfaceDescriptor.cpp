/*
 * Bridges the host's C calls to a C++ interface object. The descriptor call records the definition
 * that instantiate later builds from, so it has to come first. The object then travels through the
 * host as an opaque handle, which the other callbacks cast back.
 */
#include "LV2InterfaceDescriptor.h"

#include "LV2PluginInterface.h"

#include <cstring>

namespace {

const LV2PluginDefinition* wrapped = nullptr;

LV2PluginInterface* self(LV2UI_Handle handle) { return static_cast<LV2PluginInterface*>(handle); }

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginURI, const char* bundlePath,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
    if (!wrapped || !widget) return nullptr;
    // release() hands ownership to the host's handle; cleanup deletes it.
    return LV2PluginInterface::make(*wrapped, pluginURI, bundlePath, write, controller, widget, features).release();
}
void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    self(handle)->portEvent(port, size, format, buffer);
}
void cleanup(LV2UI_Handle handle) { delete self(handle); }
int idle(LV2UI_Handle handle) { return self(handle)->idle(); }

const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface idleInterface{idle};
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
    return nullptr;
}

}  // namespace

const LV2UI_Descriptor* LV2InterfaceDescriptor::descriptor(const LV2PluginDefinition& definition) {
    if (!definition.makeInterface) return nullptr;
    // Static because the descriptor keeps only a pointer to these characters, which must stay
    // valid after this call returns.
    static const std::string uri = definition.interfaceURI();
    // Changes reach the screens through the conductor's notifications; port events only tell the interface what
    // the host's ports hold.
    static const LV2UI_Descriptor descriptor{uri.c_str(), instantiate, cleanup, portEvent, extensionData};
    wrapped = &definition;
    return &descriptor;
}
