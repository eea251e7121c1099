#pragma once

#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

// Unified-logging stand-in: log objects named by subsystem and category; each entry but a debug one is one line
// on stderr ("[subsystem:category] type: text"), and every entry can be captured for tests.
enum class OSLogType { defaultType, info, debug, error, fault };

const char* toString(OSLogType type);

class OSLog {
public:
    OSLog(std::string subsystem, std::string category)
        : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    // The platform's default log object, with no subsystem and no category.
    static const OSLog& defaultLog();

private:
    std::string subsystem_;
    std::string category_;
};

struct OSLogEntry {
    std::string subsystem;
    std::string category;
    OSLogType type;
    std::string text;
};

// Writes one entry, the text made from a printf-style format.
void os_log_with_type(const OSLog& log, OSLogType type, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void os_log_write(const OSLog& log, OSLogType type, const std::string& text);

// Where entries go: stderr (unless silenced; never debug entries), and a capture list while capturing.
class OSLogStore {
public:
    static OSLogStore& shared();

    void startCapturing();
    void stopCapturing();
    std::vector<OSLogEntry> entries() const;
    void clear();
    void setEchoToStderr(bool echo);

    void write(OSLogEntry entry);

private:
    mutable std::mutex mutex_;
    bool capturing_ = false;
    bool echo_ = true;
    std::vector<OSLogEntry> entries_;
};

// Captures entries for the lifetime of a test scope and silences stderr meanwhile.
class OSLogCapture {
public:
    OSLogCapture();
    ~OSLogCapture();
    std::vector<OSLogEntry> entries() const { return OSLogStore::shared().entries(); }
    void clear() { OSLogStore::shared().clear(); }
};
