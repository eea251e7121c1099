// A plug-in for the host's tests that requires the log feature: it logs a message at each level when it is
// made, and one at trace level (the one level a plug-in may log at while it renders) from its first run after
// each activation.
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstring>

namespace {

// Passes one channel of audio through unchanged while logging through the host's log feature.
// Instantiation finds the host's log and URID map and looks up the level URIDs once, so that
// running needs no mapping. Activation clears a flag that the next run sets as it logs, which
// limits the trace to one per activation.
struct Plugin {
    LV2_Log_Log* log = nullptr;
    LV2_URID error = 0, warning = 0, note = 0, trace = 0;
    const float* input = nullptr;
    float* output = nullptr;
    bool ranSinceActivation = false;
};

LV2_Handle instantiate(const LV2_Descriptor*, double, const char*, const LV2_Feature* const* features) {
    LV2_Log_Log* log = nullptr;
    LV2_URID_Map* map = nullptr;
    // The feature list ends with a null entry, and a null list is taken as empty.
    for (auto f = features; f && *f; ++f) {
        if (!std::strcmp((*f)->URI, LV2_LOG__log)) log = static_cast<LV2_Log_Log*>((*f)->data);
        if (!std::strcmp((*f)->URI, LV2_URID__map)) map = static_cast<LV2_URID_Map*>((*f)->data);
    }
    // Returning null tells the host that instantiation failed; nothing has been allocated yet.
    if (!log || !map) return nullptr;
    auto* plugin = new Plugin;
    plugin->log = log;
    plugin->error = map->map(map->handle, LV2_LOG__Error);
    plugin->warning = map->map(map->handle, LV2_LOG__Warning);
    plugin->note = map->map(map->handle, LV2_LOG__Note);
    plugin->trace = map->map(map->handle, LV2_LOG__Trace);
    // The four messages pass different kinds of argument, so a host must forward them all
    // properly: the last should read "a trace, 4th".
    log->printf(log->handle, plugin->error, "an error, number %d\n", 1);
    log->printf(log->handle, plugin->warning, "a warning, %s\n", "second");
    log->printf(log->handle, plugin->note, "a note, %.1f\n", 3.5);
    log->printf(log->handle, plugin->trace, "a trace, %c%s\n", '4', "th");
    return plugin;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    auto* plugin = static_cast<Plugin*>(handle);
    if (port == 0) plugin->input = static_cast<const float*>(data);
    if (port == 1) plugin->output = static_cast<float*>(data);
}

void activate(LV2_Handle handle) { static_cast<Plugin*>(handle)->ranSinceActivation = false; }

void run(LV2_Handle handle, uint32_t frames) {
    auto* plugin = static_cast<Plugin*>(handle);
    // Comes before the early return, so audio is copied in every run. Both ports must be connected
    // by now.
    std::copy(plugin->input, plugin->input + frames, plugin->output);
    if (plugin->ranSinceActivation) return;
    plugin->ranSinceActivation = true;
    plugin->log->printf(plugin->log->handle, plugin->trace, "first run of %u frames\n", frames);
}

void cleanup(LV2_Handle handle) { delete static_cast<Plugin*>(handle); }

const void* extensionData(const char*) { return nullptr; }

// The null entry is the optional deactivate; the flag is reset on activation instead.
const LV2_Descriptor descriptor{"urn:sonorix:tests:log-levels", &instantiate, &connectPort, &activate, &run,
                                nullptr, &cleanup, &extensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    // Null for any later index ends the host's enumeration.
    return index == 0 ? &descriptor : nullptr;
}
