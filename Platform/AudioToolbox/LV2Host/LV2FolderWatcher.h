#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Watches folders of bundles with inotify, on a thread of its own: a bundle folder made, removed or moved in or
// out, or a file written inside one, starts a burst, and once nothing has changed for the quiet time, the
// callback is called once, on the watcher's thread. Folders that do not exist are not watched.
class LV2FolderWatcher {
public:
    static constexpr std::chrono::milliseconds kQuietTime{200};

    LV2FolderWatcher(std::vector<std::string> folders, std::function<void()> changed);
    // Stops the thread; a burst not yet reported is dropped. Made from inside the callback, the thread ends
    // after it instead.
    ~LV2FolderWatcher();
    LV2FolderWatcher(const LV2FolderWatcher&) = delete;
    LV2FolderWatcher& operator=(const LV2FolderWatcher&) = delete;

    const std::vector<std::string>& folders() const { return folders_; }

private:
    struct Watch;  // what the thread uses, kept alive by it until it ends

    std::vector<std::string> folders_;
    std::shared_ptr<Watch> watch_;
    std::thread thread_;
};
