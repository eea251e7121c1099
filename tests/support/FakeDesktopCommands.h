#pragma once

// Stand-ins for the desktop's xdg-open and xdg-email on a $PATH of the test's own: each records the arguments it
// was given, one a line, in "<name>.args" beside it, and ends with the status the test chose. $PATH holds only
// their folder while the object lives, so a command the test did not make is not found at all.

#include "DispatchQueue.h"
#include "WaitFor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

class FakeDesktopCommands {
public:
    FakeDesktopCommands() {
        static int serial = 0;
        folder_ = std::filesystem::temp_directory_path() /
                  ("fake-desktop-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(folder_);
        if (const char* path = std::getenv("PATH")) savedPath_ = path;
        ::setenv("PATH", folder_.c_str(), 1);
    }
    ~FakeDesktopCommands() {
        if (savedPath_) ::setenv("PATH", savedPath_->c_str(), 1);
        else ::unsetenv("PATH");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    FakeDesktopCommands(const FakeDesktopCommands&) = delete;
    FakeDesktopCommands& operator=(const FakeDesktopCommands&) = delete;

    // Makes the command `name`, ending with `status`.
    void add(const std::string& name, int status = 0) {
        const auto script = folder_ / name;
        std::ofstream(script) << "#!/bin/sh\n: > '" << argsFile(name).string() << "'\n"
                              << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << argsFile(name).string()
                              << "'; done\nexit " << status << "\n";
        ::chmod(script.c_str(), 0755);
    }
    // The arguments the command was last given; none when it has not run.
    std::optional<std::vector<std::string>> arguments(const std::string& name) const {
        std::ifstream in(argsFile(name));
        if (!in) return std::nullopt;
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Moves the main queue's manual clock on, in real time too, until `done()` (a command ends in its own time).
    template <typename Predicate>
    static bool runMainQueueUntil(Predicate done) {
        return waitFor([&] {
            DispatchQueue::main().advanceClock(0.05);
            return done();
        });
    }

private:
    std::filesystem::path argsFile(const std::string& name) const { return folder_ / (name + ".args"); }

    std::filesystem::path folder_;
    std::optional<std::string> savedPath_;
};
