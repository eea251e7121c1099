#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>

// An exclusive lock that processes take on a lock file (flock) around a read-change-write of a file they share.
// The lock file itself is never replaced, unlike the file it guards, which is written by renaming a new one over
// it. Two locks of one process on the same file exclude each other too. Released when the object goes, or when
// its process ends however it ends.
class FileLock {
public:
    // Waits up to `timeoutSeconds` (infinity: for as long as it takes) for the lock, creating the lock file when
    // needed, and no longer than until `stop` is requested; isLocked() tells whether it was taken.
    explicit FileLock(const std::filesystem::path& lockFile, double timeoutSeconds = 2.0,
                      const std::stop_token& stop = {});
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isLocked() const { return locked_; }
    // Why the lock was not taken when no other holder kept it (the lock file could not be opened, or locked:
    // EROFS, EACCES …), as errno; 0 when it was taken, or when another holder kept it for the whole wait.
    int error() const { return error_; }

    // Tests: what opens the lock file in place of open() (none: open() again). It answers as open() does (a
    // descriptor, or -1 with errno set), so that a test can make a lock file that cannot be opened.
    static void setOpenForTesting(std::function<int(const std::filesystem::path& lockFile)> open);

private:
    int fd_ = -1;
    bool locked_ = false;
    int error_ = 0;
};
