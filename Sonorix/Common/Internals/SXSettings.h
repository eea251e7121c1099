#pragma once

#include "OSLog.h"

#include <atomic>
#include <string>

// The framework's process-wide settings. Class-level only; nothing makes an instance.
class SXSettings {
public:
    // The framework's reverse-domain identifier: the log subsystem and the prefix of engine notifications.
    static const std::string& frameworkIdentifier();

    static bool enableLogging() { return enableLogging_; }
    static void setEnableLogging(bool value) { enableLogging_ = value; }

    // The four log categories.
    static const OSLog& general();
    static const OSLog& settings();
    static const OSLog& midi();
    static const OSLog& fileHandling();

private:
    static inline std::atomic<bool> enableLogging_{true};
};
