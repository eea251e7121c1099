#pragma once

// The file manager's folders (documents, caches, the shared containers, the home) under a fresh temporary folder for
// as long as this lives; the folder and what was written into it go with it, and the folders in use before (another
// TemporaryHome's, or none) come back. Each is a folder of its own, so homes nest (a fixture's, a test's inside it).

#include "FileManager.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

class TemporaryHome {
public:
    explicit TemporaryHome(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(serial()++))),
          previous_(FileManager::defaultManager().rootForTesting()) {
        FileManager::defaultManager().setRootForTesting(path_);
    }
    ~TemporaryHome() {
        FileManager::defaultManager().setRootForTesting(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    static std::atomic<unsigned>& serial() {
        static std::atomic<unsigned> next{0};
        return next;
    }

    std::filesystem::path path_;
    std::optional<std::filesystem::path> previous_;
};
