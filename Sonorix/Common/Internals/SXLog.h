#pragma once

#include "OSLog.h"
#include "SXLogText.h"

#include <string>
#include <vector>

// The framework's one logging function. Writes nothing while SXSettings::enableLogging() is false.
// Each item becomes its text (an empty item "nil"); the texts are joined by blanks and written as
// "<file>:<function>:<line>:<text> (<file>:<function>:<line>)".
//
//   SXLog("Cannot connect", node);                                   // "general", info
//   SXLogTo(SXSettings::midi(), OSLogType::error, "No source", name); // chosen category and type
#define SXLog(...) ::SXLogAt(__FILE__, __func__, __LINE__, ::SXSettings::general(), OSLogType::info, __VA_ARGS__)
#define SXLogTo(log, type, ...) ::SXLogAt(__FILE__, __func__, __LINE__, (log), (type), __VA_ARGS__)

void SXLogItems(const std::vector<std::string>& items, const OSLog& log, OSLogType type, const char* file,
                const char* function, int line);

bool SXLogEnabled();

template <typename... Items>
void SXLogAt(const char* file, const char* function, int line, const OSLog& log, OSLogType type,
             const Items&... items) {
    if (!SXLogEnabled()) return;
    SXLogItems({SXLogText(items)...}, log, type, file, function, line);
}

// SXSettings names the categories; declared here so the macro needs only this header.
#include "SXSettings.h"
