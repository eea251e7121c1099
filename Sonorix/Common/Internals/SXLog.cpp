/*
 * Turns item texts already made by the header's templates into one line for the system log, or
 * into nothing while logging is off.
 */
#include "SXLog.h"

#include <filesystem>

bool SXLogEnabled() { return SXSettings::enableLogging(); }

void SXLogItems(const std::vector<std::string>& items, const OSLog& log, OSLogType type, const char* file,
                const char* function, int line) {
    // Tested here as well because this function can be called directly, without the check in
    // SXLogAt.
    if (!SXSettings::enableLogging()) return;
    const std::string fileName = std::filesystem::path(file ? file : "").filename().string();
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) text += ' ';
        text += items[i];
    }
    const std::string message = fileName + ":" + function + ":" + std::to_string(line) + ":" + text;
    os_log_with_type(log, type, "%s (%s:%s:%d)", message.c_str(), fileName.c_str(), function, line);
}
