#pragma once

// A guard of a JACK server name alone, for a test whose servers another program starts under that name (the player
// scripts): the tests' server guard watching the name (jack_test_server watch, see tests/tools/JackServerGuard.h).
// However the test ends, killed outright too, a server still holding the name is asked to quit, and a name a server
// left behind in JACK's registry is given back.

#include "BuildTreePaths.h"
#include "SpawnedProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

class JackServerNameGuard {
public:
    explicit JackServerNameGuard(const std::string& name)
        : guard_({SX_JACK_TEST_SERVER, "watch", name},
                 SpawnedProcess::Options{.environment = std::nullopt, .inputHeldOpen = true, .errorsToNull = false,
                                         .errorsToFile = {}, .outputToPipe = true}) {
        guard_.waitForExit(kGuardLimit);  // the process started hands over to the guard at once
        if (guard_.readLine(kGuardLimit) != "watching")
            ADD_FAILURE() << "the guard of the JACK server name " << name << " said nothing (" << SX_JACK_TEST_SERVER
                          << ")";
    }
    ~JackServerNameGuard() { finish(); }
    JackServerNameGuard(const JackServerNameGuard&) = delete;
    JackServerNameGuard& operator=(const JackServerNameGuard&) = delete;

    // Ends a server still holding the name and gives a name left behind back, then lets the guard go. How it went:
    // "clean" (no name was left), "given back", or "lost" (the name stays taken); empty when the guard said nothing.
    const std::string& finish() {
        if (done_) return *done_;
        guard_.writeInput("finish\n");
        done_.emplace();
        while (const auto line = guard_.readLine(kGuardLimit))
            if (line->rfind("done ", 0) == 0) {
                *done_ = line->substr(5);
                break;
            }
        return *done_;
    }

private:
    // Long enough for a server that must be killed after 30 s, reaped, and its name given back.
    static constexpr std::chrono::milliseconds kGuardLimit = std::chrono::minutes(3);

    SpawnedProcess guard_;
    std::optional<std::string> done_;
};
