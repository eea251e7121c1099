/*
 * Follows one file of a folder and reports its changes on the main queue. A thread waits in poll
 * on two descriptors: inotify for events and an eventfd for the signal to stop. The watcher, its
 * thread and the queued calls share State, so a call still queued when the watcher is gone finds
 * an empty callback and returns. The destructor empties the callback, then wakes and joins the
 * thread, then closes the descriptors.
 */
#include "FileWatcher.h"

#include "DispatchQueue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

struct FileWatcher::State {
    std::string fileName;
    std::mutex calling;                        // held while `changed` runs
    std::function<void()> changed;             // emptied when the watcher goes
    std::atomic<std::thread::id> caller{};     // the thread running `changed`, while one does
    std::atomic<bool> told{false};             // a call is waiting on the main queue
};

namespace {

void tellFileChanged(const std::shared_ptr<FileWatcher::State>& state) {
    // exchange returns the old value: if a call is already waiting, it will cover this change too.
    if (state->told.exchange(true)) return;
    DispatchQueue::main().async([state] {
        // Cleared before the callback runs, so a change that arrives during it queues another call
        // and is not lost.
        state->told = false;
        std::lock_guard lock(state->calling);
        if (!state->changed) return;
        // A copy: the watcher may go inside it, emptying the one it holds.
        const auto changed = state->changed;
        // Lets the destructor recognise that it runs inside `changed`, where locking `calling`
        // again would deadlock.
        state->caller = std::this_thread::get_id();
        changed();
        state->caller = std::thread::id();
    });
}

// Whether the inotify events in `buffer` name the watched file.
bool eventsNameFile(const char* buffer, ssize_t length, const std::string& fileName) {
    for (ssize_t offset = 0; offset < length;) {
        inotify_event event;
        std::memcpy(&event, buffer + offset, sizeof event);
        // The name is padded with null bytes, which len counts but the string built here leaves
        // out.
        if (event.len > 0 && fileName == std::string(buffer + offset + sizeof event)) return true;
        offset += ssize_t(sizeof event + event.len);
    }
    return false;
}

void watchFileEvents(int inotify, int wake, std::shared_ptr<FileWatcher::State> state) {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        pollfd fds[2] = {{inotify, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // Looked at before the events, so that pending ones do not delay the destructor's join.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const ssize_t length = ::read(inotify, buffer, sizeof buffer);
        if (length > 0 && eventsNameFile(buffer, length, state->fileName)) tellFileChanged(state);
    }
}

}  // namespace

FileWatcher::FileWatcher(const std::filesystem::path& folder, std::string fileName, std::function<void()> changed)
    : state_(std::make_shared<State>()) {
    state_->fileName = std::move(fileName);
    state_->changed = std::move(changed);
    inotify_ = ::inotify_init1(IN_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (inotify_ < 0 || wake_ < 0 || ::inotify_add_watch(inotify_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
        return;
    thread_ = std::thread(watchFileEvents, inotify_, wake_, state_);
    // Queued after the watch is in place, so no change falls between this first call and the
    // events.
    tellFileChanged(state_);
}

FileWatcher::~FileWatcher() {
    if (state_->caller.load() == std::this_thread::get_id()) {
        state_->changed = nullptr;  // going inside its own `changed`, which holds the lock
    } else {
        std::lock_guard lock(state_->calling);
        state_->changed = nullptr;
    }
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
        // The thread uses both descriptors until it ends, so they may be closed only after this.
        thread_.join();
    }
    if (inotify_ >= 0) ::close(inotify_);
    if (wake_ >= 0) ::close(wake_);
}
