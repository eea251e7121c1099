#pragma once

// The command line every generator here takes: one argument, the folder it writes into, made when missing.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

// Runs `write` with the folder and returns its exit status; 2 for a wrong command line, 1 when the folder cannot
// be made.
inline int withOutputFolder(int argc, char** argv, const std::function<int(const std::filesystem::path&)>& write) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    return write(folder);
}
