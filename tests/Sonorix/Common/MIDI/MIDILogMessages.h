#pragma once

// The MIDI log's messages as written, without the place each was logged from.

#include "OSLog.h"

#include <string>
#include <vector>

inline std::vector<std::string> midiMessages(const OSLogCapture& capture) {
    std::vector<std::string> messages;
    for (const auto& entry : capture.entries()) {
        if (entry.category != "midi") continue;
        // "<file>:<function>:<line>:<text> (<file>:<function>:<line>)"
        std::size_t start = 0;
        for (int colon = 0; colon < 3; ++colon) start = entry.text.find(':', start) + 1;
        messages.push_back(entry.text.substr(start, entry.text.rfind(" (") - start));
    }
    return messages;
}
