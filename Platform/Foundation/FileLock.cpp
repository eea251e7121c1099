#include "FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace {

std::mutex openHookMutex;
std::function<int(const std::filesystem::path&)>& openHook() {
    static std::function<int(const std::filesystem::path&)> hook;
    return hook;
}

// A descriptor of the lock file, or -1 with the reason in `error`.
int openLockFile(const std::filesystem::path& lockFile, int& error) {
    std::function<int(const std::filesystem::path&)> hook;
    {
        std::lock_guard lock(openHookMutex);
        hook = openHook();
    }
    const int fd = hook ? hook(lockFile) : ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    error = fd < 0 ? errno : 0;
    return fd;
}

}  // namespace

void FileLock::setOpenForTesting(std::function<int(const std::filesystem::path&)> open) {
    std::lock_guard lock(openHookMutex);
    openHook() = std::move(open);
}

FileLock::FileLock(const std::filesystem::path& lockFile, double timeoutSeconds, const std::stop_token& stop) {
    fd_ = openLockFile(lockFile, error_);
    if (fd_ < 0) return;
    // Polled rather than blocking, so that a process stopped while holding it cannot hold this one for good, and a
    // waiter asked to stop stops.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            error_ = errno;
            return;
        }
        if (stop.stop_requested()) return;
        if (std::isfinite(timeoutSeconds) &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= timeoutSeconds)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

FileLock::~FileLock() {
    if (fd_ < 0) return;
    if (locked_) ::flock(fd_, LOCK_UN);
    ::close(fd_);
}
