#pragma once

// Expected text written with visible marks for what would otherwise be easy to miss: "␠" for a space, "⏎" for a
// line break.

#include <string>
#include <utility>

inline std::string text(std::string written) {
    for (const auto& [mark, plain] : {std::pair<std::string, std::string>{"␠", " "}, {"⏎", "\n"}})
        for (std::size_t at = written.find(mark); at != std::string::npos; at = written.find(mark, at))
            written.replace(at, mark.size(), plain);
    return written;
}
