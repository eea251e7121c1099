#include "LV2FolderWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace {

// In a searched folder: bundles coming and going. Inside a bundle: its files being written or replaced, so that
// a bundle still being copied keeps the burst open.
constexpr uint32_t kLV2WatchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

struct LV2FolderWatcher::Watch {
    std::vector<std::string> folders;
    std::function<void()> changed;
    int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);  // ends the thread
    std::map<int, std::string> watched;                  // watch descriptor -> folder

    ~Watch() {
        if (inotify >= 0) ::close(inotify);
        if (wake >= 0) ::close(wake);
    }

    void add(const std::string& path) {
        const int descriptor = inotify_add_watch(inotify, path.c_str(), kLV2WatchedEvents | IN_ONLYDIR);
        if (descriptor >= 0) watched[descriptor] = path;
    }

    // Reads the events waiting; whether any was a change.
    bool readEvents() {
        alignas(inotify_event) char buffer[8192];
        bool any = false;
        for (;;) {
            const ssize_t length = ::read(inotify, buffer, sizeof buffer);
            if (length <= 0) return any;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->mask & IN_IGNORED) {
                    watched.erase(event->wd);
                    continue;
                }
                any = true;
                // A new folder in a searched folder is a bundle arriving: its files are watched as they come.
                auto folder = watched.find(event->wd);
                const bool searched = folder != watched.end() &&
                                      std::find(folders.begin(), folders.end(), folder->second) != folders.end();
                if (searched && (event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len)
                    add(folder->second + "/" + event->name);
            }
        }
    }

    void run() {
        bool pending = false;
        for (;;) {
            pollfd fds[2] = {{wake, POLLIN, 0}, {inotify, POLLIN, 0}};
            const int ready = ::poll(fds, 2, pending ? int(kQuietTime.count()) : -1);
            if (ready < 0) continue;
            if (fds[0].revents) return;
            if (ready == 0) {  // quiet since the last change: the burst is over
                pending = false;
                changed();
                continue;
            }
            if (readEvents()) pending = true;
        }
    }
};

LV2FolderWatcher::LV2FolderWatcher(std::vector<std::string> folders, std::function<void()> changed)
    : folders_(folders), watch_(std::make_shared<Watch>()) {
    watch_->folders = std::move(folders);
    watch_->changed = std::move(changed);
    if (watch_->inotify < 0 || watch_->wake < 0) return;
    for (const auto& folder : watch_->folders) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) continue;
        watch_->add(folder);
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.is_directory(error)) watch_->add(entry.path().string());
    }
    thread_ = std::thread([watch = watch_] { watch->run(); });
}

LV2FolderWatcher::~LV2FolderWatcher() {
    if (!thread_.joinable()) return;
    const uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(watch_->wake, &one, sizeof one);
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();  // from inside the callback: the thread holds its watch and ends when the callback returns
    else
        thread_.join();
}
