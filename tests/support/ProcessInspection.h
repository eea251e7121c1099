#pragma once

// What a test sees of its own process through /proc: the threads it runs and the files it holds open.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace ProcessInspection {

// How many threads of this process bear the name.
inline std::size_t threadsNamed(const std::string& name) {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::string comm;
        std::ifstream file(task.path() / "comm");
        std::getline(file, comm);
        count += comm == name;
    }
    return count;
}

// How many descriptors of this process are open on the file (one waiting for a lock on it holds one).
inline std::size_t descriptorsOpenOn(const std::filesystem::path& file) {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
        count += std::filesystem::read_symlink(entry.path(), error) == file;
    return count;
}

}  // namespace ProcessInspection
