#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

// One fuzz input as a file of its own, for readers that take a path; removed with the object.
class FuzzScratchFile {
public:
    FuzzScratchFile(const std::string& name, const uint8_t* data, size_t size)
        : path_(std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)) {
        if (FILE* out = std::fopen(path_.c_str(), "wb")) {
            written_ = size == 0 || std::fwrite(data, 1, size, out) == size;
            written_ = std::fclose(out) == 0 && written_;
        }
    }
    ~FuzzScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    FuzzScratchFile(const FuzzScratchFile&) = delete;
    FuzzScratchFile& operator=(const FuzzScratchFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool written() const { return written_; }

private:
    std::filesystem::path path_;
    bool written_ = false;
};
