/*
 * Turns log calls into entries and passes them to one shared store, which can print them on stderr
 * and keep them in a list. The formatting call builds its text and then goes through the plain
 * one, so both end in the store's write. A capture object switches that same store to keeping
 * instead of printing, and back when it is destroyed. The store's mutex guards its flags and list.
 */
#include "OSLog.h"

#include <cstdio>

const char* toString(OSLogType type) {
    switch (type) {
        case OSLogType::defaultType: return "default";
        case OSLogType::info: return "info";
        case OSLogType::debug: return "debug";
        case OSLogType::error: return "error";
        case OSLogType::fault: return "fault";
    }
    return "default";
}

const OSLog& OSLog::defaultLog() {
    static const OSLog log("", "");
    return log;
}

void os_log_with_type(const OSLog& log, OSLogType type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring uses up an argument list, so it runs on a copy and leaves args for the real
    // formatting.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        // vsnprintf also writes a closing null, so room is made for it and then cut off: a
        // 5-character text is sized 6, then 5. When the length is 0 or negative the text stays
        // empty, and the entry is still written.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(args);
    os_log_write(log, type, text);
}

void os_log_write(const OSLog& log, OSLogType type, const std::string& text) {
    OSLogStore::shared().write(OSLogEntry{log.subsystem(), log.category(), type, text});
}

OSLogStore& OSLogStore::shared() {
    static OSLogStore store;
    return store;
}

void OSLogStore::startCapturing() {
    std::lock_guard lock(mutex_);
    capturing_ = true;
    // Each capture starts empty; stopping one leaves its entries readable.
    entries_.clear();
}

void OSLogStore::stopCapturing() {
    std::lock_guard lock(mutex_);
    capturing_ = false;
}

std::vector<OSLogEntry> OSLogStore::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

void OSLogStore::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

void OSLogStore::setEchoToStderr(bool echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

void OSLogStore::write(OSLogEntry entry) {
    std::lock_guard lock(mutex_);
    // Debug entries stay out of the terminal, as the platform's log stream leaves them out unless asked for.
    if (echo_ && entry.type != OSLogType::debug) {
        std::fprintf(stderr, "[%s:%s] %s: %s\n", entry.subsystem.c_str(), entry.category.c_str(),
                     toString(entry.type), entry.text.c_str());
    }
    // The move comes last, since the printing above still reads the entry.
    if (capturing_) entries_.push_back(std::move(entry));
}

OSLogCapture::OSLogCapture() {
    OSLogStore::shared().startCapturing();
    OSLogStore::shared().setEchoToStderr(false);
}

OSLogCapture::~OSLogCapture() {
    OSLogStore::shared().stopCapturing();
    OSLogStore::shared().setEchoToStderr(true);
}
