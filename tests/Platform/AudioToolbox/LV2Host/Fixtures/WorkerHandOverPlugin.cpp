// A plug-in for the host's tests, of a sampler's shape: every run asks its worker for a new block; the worker
// allocates it and hands it over; the plug-in keeps the newest and hands the one it replaces back to the worker
// to free. A host that drops an answer or a request leaves a block allocated, which the counts show.
#include "WorkerHandOverCounts.h"

#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cstring>

// C linkage on this declaration carries over to the definition below, so dlsym finds the plain
// name; default visibility keeps it exported even when the library hides its symbols.
extern "C" __attribute__((visibility("default"))) WorkerHandOverCounts workerHandOverCounts;
WorkerHandOverCounts workerHandOverCounts;

namespace {

auto& counts = workerHandOverCounts;

struct Block {
    char bytes[100];
};

// Travels through the worker as raw bytes, so it must stay trivially copyable. A make request
// carries a null block; a free request owns the block it carries.
struct Request {
    enum class Kind : uint32_t { make, free } kind;
    Block* block;
};

struct Plugin {
    LV2_Worker_Schedule* schedule = nullptr;
    const float* input = nullptr;
    float* output = nullptr;
    Block* current = nullptr;

    void ask(Request request) {
        // Counted before the call, because the worker may finish the request before schedule_work
        // returns; a refusal takes the count back.
        ++counts.scheduled;
        if (schedule->schedule_work(schedule->handle, sizeof request, &request) != LV2_WORKER_SUCCESS) {
            --counts.scheduled;
            if (request.block) {  // nothing to hand it to: freed here
                delete request.block;
                ++counts.freed;
            }
        }
    }
};

LV2_Handle instantiate(const LV2_Descriptor*, double, const char*, const LV2_Feature* const* features) {
    auto* plugin = new Plugin;
    for (auto f = features; f && *f; ++f)
        if (!std::strcmp((*f)->URI, LV2_WORKER__schedule)) plugin->schedule = static_cast<LV2_Worker_Schedule*>((*f)->data);
    // ask uses schedule unchecked, so no instance is made without the feature.
    if (plugin->schedule) return plugin;
    delete plugin;
    return nullptr;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    auto* plugin = static_cast<Plugin*>(handle);
    if (port == 0) plugin->input = static_cast<const float*>(data);
    if (port == 1) plugin->output = static_cast<float*>(data);
}

void run(LV2_Handle handle, uint32_t frames) {
    auto* plugin = static_cast<Plugin*>(handle);
    std::copy(plugin->input, plugin->input + frames, plugin->output);
    plugin->ask({Request::Kind::make, nullptr});
}

void deactivate(LV2_Handle) {
    ++counts.deactivations;
    counts.unfinishedAtDeactivation += counts.unfinished();
}

void cleanup(LV2_Handle handle) {
    auto* plugin = static_cast<Plugin*>(handle);
    // Taken before the block is freed. The current block was already delivered, so holding it is
    // not unfinished work, and it is freed here without going through the worker.
    counts.unfinishedAtCleanup += counts.unfinished();
    if (plugin->current) {
        delete plugin->current;
        ++counts.freed;
    }
    delete plugin;
}

LV2_Worker_Status work(LV2_Handle, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                       uint32_t size, const void* data) {
    Request request{};
    if (size != sizeof request) return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&request, data, sizeof request);
    if (request.kind == Request::Kind::make) {
        auto* block = new Block{};
        ++counts.allocated;
        // Sends the pointer, not the 100 bytes it points to. On success the block belongs to the
        // plug-in; a refused answer leaves it here to be freed.
        if (respond(handle, sizeof block, &block) == LV2_WORKER_SUCCESS) {
            ++counts.answered;
        } else {
            delete block;
            ++counts.freed;
        }
    } else {
        delete request.block;
        ++counts.freed;
    }
    ++counts.worked;
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status workResponse(LV2_Handle handle, uint32_t size, const void* data) {
    auto* plugin = static_cast<Plugin*>(handle);
    Block* block = nullptr;
    if (size != sizeof block) return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&block, data, sizeof block);
    ++counts.delivered;
    // The old block goes to the worker before current is overwritten, or its pointer would be
    // lost. After two runs, receiving block 2 schedules the freeing of block 1, and cleanup frees
    // block 2: two made, two freed.
    if (plugin->current) plugin->ask({Request::Kind::free, plugin->current});
    plugin->current = block;
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status endRun(LV2_Handle) {
    // An answer delivered after this makes the two counts differ, and unfinished() then adds one.
    counts.deliveredAtEndRun = counts.delivered.load();
    return LV2_WORKER_SUCCESS;
}

const void* extensionData(const char* uri) {
    static const LV2_Worker_Interface worker{&work, &workResponse, &endRun};
    return std::strcmp(uri, LV2_WORKER__interface) ? nullptr : &worker;
}

const LV2_Descriptor descriptor{"urn:sonorix:tests:worker-hand-over", &instantiate, &connectPort, nullptr, &run,
                                &deactivate, &cleanup, &extensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}
