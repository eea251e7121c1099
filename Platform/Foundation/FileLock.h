#pragma once

#include <filesystem>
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

private:
    int fd_ = -1;
    bool locked_ = false;
};
