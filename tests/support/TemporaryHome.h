#pragma once

// The file manager's folders (documents, caches, the shared containers) under a fresh temporary folder for as long
// as this lives; the folder and what was written into it go with it.

#include "FileManager.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

class TemporaryHome {
public:
    explicit TemporaryHome(const std::string& name)
        : path_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        FileManager::defaultManager().setRootForTesting(path_);
    }
    ~TemporaryHome() {
        FileManager::defaultManager().setRootForTesting(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
