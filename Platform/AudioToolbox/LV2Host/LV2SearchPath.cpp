/*
 * Works out which folders to search for LV2 bundles, from LV2_PATH or a built-in list that depends
 * on the processor, and expands a leading home sign in either.
 */
#include "LV2SearchPath.h"

#include <cstdlib>

namespace {

std::string expandedHome(const std::string& folder) {
    if (folder.empty() || folder[0] != '~') return folder;
    const char* home = std::getenv("HOME");
    // With HOME=/home/a, "~/.lv2" becomes "/home/a/.lv2"; without HOME it becomes "/.lv2".
    return (home ? std::string(home) : std::string()) + folder.substr(1);
}

}  // namespace

std::vector<std::string> LV2SearchPath::defaultFolders() {
    std::vector<std::string> folders{"~/.lv2", "/usr/local/lib/lv2"};
#if defined(__x86_64__)
    folders.push_back("/usr/lib/x86_64-linux-gnu/lv2");
#elif defined(__aarch64__)
    folders.push_back("/usr/lib/aarch64-linux-gnu/lv2");
#endif
    folders.push_back("/usr/lib/lv2");
    return folders;
}

std::vector<std::string> LV2SearchPath::folders() {
    std::vector<std::string> folders;
    const char* path = std::getenv("LV2_PATH");
    // Only an unset variable brings in the defaults; one set to nothing gives no folders.
    if (!path) {
        for (const auto& f : defaultFolders()) folders.push_back(expandedHome(f));
        return folders;
    }
    std::string text(path);
    std::size_t start = 0;
    while (start <= text.size()) {
        // The last part has no colon, so its end is the text's end. Empty parts are skipped:
        // "/a::/b" gives two folders.
        const std::size_t end = std::min(text.find(':', start), text.size());
        if (end > start) folders.push_back(expandedHome(text.substr(start, end - start)));
        start = end + 1;
    }
    return folders;
}

std::string LV2SearchPath::joined(const std::vector<std::string>& folders) {
    std::string path;
    for (const auto& f : folders) path += (path.empty() ? "" : ":") + f;
    return path;
}
