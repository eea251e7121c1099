/*
 * Takes a plug-in's printf-style messages and writes them to the process's log. Off the render
 * thread a message is formatted at full length and written at once; on it, the text goes into a
 * fixed slot that writeQueued() empties from the main queue's drain handler or the destructor.
 */
#include "LV2Log.h"

#include "LV2URIDMap.h"
#include "RenderThreadScope.h"

#include <cstdio>

LV2Log::LV2Log(const std::string& pluginURI)
    : log_("LV2", pluginURI),
      error_(LV2URIDMap::shared().map(LV2_LOG__Error)),
      warning_(LV2URIDMap::shared().map(LV2_LOG__Warning)),
      note_(LV2URIDMap::shared().map(LV2_LOG__Note)),
      drainHandler_(DispatchQueue::main().addDrainHandler([this] { writeQueued(); })) {}

// The handler holds a bare this, so it is removed before the last messages are written and the
// members go.
LV2Log::~LV2Log() {
    DispatchQueue::main().removeDrainHandler(drainHandler_);
    writeQueued();
}

int LV2Log::printfMessage(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = vprintfMessage(handle, type, format, args);
    va_end(args);
    return length;
}

int LV2Log::vprintfMessage(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list args) {
    auto* self = static_cast<LV2Log*>(handle);
    if (!format) return 0;
    if (RenderThreadScope::isRendering()) {
        QueuedMessage message;
        message.type = type;
        // vsnprintf returns the uncut length: a 300-character message is stored as 255 characters
        // and still reports 300.
        const int length = std::vsnprintf(message.text, sizeof message.text, format, args);
        if (length < 0 || !self->queued_.push(message)) return 0;
        return length;
    }
    va_list counting;
    // Formatting uses up a va_list, so the measuring pass works on a copy and leaves args for the
    // second.
    va_copy(counting, args);
    const int length = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    if (length < 0) return 0;
    std::string text(std::size_t(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(std::size_t(length));
    self->write(type, std::move(text));
    return length;
}

void LV2Log::write(LV2_URID type, std::string text) const {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    OSLogType level = OSLogType::debug;
    if (type == error_) level = OSLogType::error;
    else if (type == warning_) level = OSLogType::defaultType;
    else if (type == note_) level = OSLogType::info;
    os_log_write(log_, level, text);
}

void LV2Log::writeQueued() {
    QueuedMessage message;
    while (queued_.pop(message)) write(message.type, message.text);
}
