#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// Tells, on the main queue, that a file of a folder was written or replaced, by any process (this one too):
// inotify on the folder, so that a file replaced by a rename (an atomic save) is still followed. It also tells
// once when it starts, for what changed before. Changes that come close together are told once. A thread of its
// own waits for them and ends with the watcher. `changed` runs on the main thread and never after the watcher is
// gone: made and destroyed on any thread, the watcher waits as it goes for a `changed` running on another (it may
// also go inside its own `changed`).
class FileWatcher {
public:
    FileWatcher(const std::filesystem::path& folder, std::string fileName, std::function<void()> changed);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // False when the folder could not be watched (missing, or inotify unavailable): nothing is told then.
    bool isWatching() const { return thread_.joinable(); }

    struct State;

private:
    std::shared_ptr<State> state_;
    int inotify_ = -1;
    int wake_ = -1;
    std::thread thread_;
};
