/*
 * Gives the host a static table of C functions whose opaque handle is an LV2PluginInstance.
 * instantiate releases the instance from its unique_ptr, so the host owns it until cleanup deletes
 * it. descriptor() has to run first, because it stores the definition that instantiate reads;
 * before that, instantiate returns null.
 */
#include "LV2PluginDescriptor.h"

#include "LV2PluginInstance.h"

#include <lv2/state/state.h>

#include <cstring>

namespace {

const LV2PluginDefinition* wrapped = nullptr;

LV2PluginInstance* self(LV2_Handle handle) { return static_cast<LV2PluginInstance*>(handle); }

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
    return wrapped ? LV2PluginInstance::make(*wrapped, rate, features).release() : nullptr;
}
void connectPort(LV2_Handle handle, uint32_t port, void* data) { self(handle)->connectPort(port, data); }
void activate(LV2_Handle handle) { self(handle)->activate(); }
void run(LV2_Handle handle, uint32_t frames) { self(handle)->run(frames); }
void deactivate(LV2_Handle handle) { self(handle)->deactivate(); }
void cleanup(LV2_Handle handle) { delete self(handle); }

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                      const LV2_Feature* const*) {
    return self(handle)->save(store, state);
}
LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t,
                         const LV2_Feature* const*) {
    return self(handle)->restore(retrieve, state);
}

// The host keeps the returned pointer, so the state table is static; an unknown URI gets null,
// meaning unsupported.
const void* extensionData(const char* uri) {
    static const LV2_State_Interface state{save, restore};
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
    return nullptr;
}

}  // namespace

const LV2_Descriptor* LV2PluginDescriptor::descriptor(const LV2PluginDefinition& definition) {
    // Built on the first call only, with the URI pointing into that definition's string: the
    // definition must outlive the host's use of the table.
    static const LV2_Descriptor descriptor{definition.uri.c_str(), instantiate, connectPort, activate, run,
                                           deactivate, cleanup, extensionData};
    wrapped = &definition;
    return &descriptor;
}
