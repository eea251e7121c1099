#pragma once

#include "BoundedLockFreeQueue.h"
#include "DispatchQueue.h"
#include "OSLog.h"

#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

#include <cstdarg>
#include <cstddef>
#include <string>

// The log:log feature of one hosted instance: each message becomes an entry of the process's log, under the
// subsystem "LV2" and the plug-in's URI as category, at its level: an error as an error, a warning as a default
// entry, a note as info, a trace (or a type the host does not know) as debug. The text loses its line ending.
//
// A plug-in may log a trace while it renders: a message logged on a render thread (RenderThreadScope) is
// formatted into a slot of a preallocated queue and written when the main queue next drains, or when the log
// ends, so that the render thread neither locks nor allocates. Such a message is cut to a slot's length; one
// that finds the queue full is lost.
class LV2Log {
public:
    explicit LV2Log(const std::string& pluginURI);
    // Writes what is still queued.
    ~LV2Log();
    LV2Log(const LV2Log&) = delete;
    LV2Log& operator=(const LV2Log&) = delete;

    LV2_Log_Log* feature() { return &feature_; }

private:
    static constexpr std::size_t kQueuedMessages = 64;
    static constexpr std::size_t kQueuedLength = 256;
    struct QueuedMessage {
        LV2_URID type;
        char text[kQueuedLength];
    };

    static int printfMessage(LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static int vprintfMessage(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list args)
        __attribute__((format(printf, 3, 0)));
    void write(LV2_URID type, std::string text) const;
    void writeQueued();

    OSLog log_;
    LV2_URID error_, warning_, note_;
    LV2_Log_Log feature_{this, &printfMessage, &vprintfMessage};
    BoundedLockFreeQueue<QueuedMessage> queued_{kQueuedMessages};
    DispatchQueue::DrainHandlerToken drainHandler_;
};
