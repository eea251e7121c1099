#pragma once

// Every test program runs in a home of its own: before main, HOME names a fresh temporary folder and the XDG base
// folders follow it (unset), so that nothing a test makes (an instance, a window, the app, a program it starts) reads
// or writes the home of whoever runs the tests: their learned controllers, presets and settings. The folder goes when
// the process ends. A test program that a test starts (a host in a home made for it) keeps the home it is given.
// Fixtures nest homes of their own inside (TemporaryHome), so that tests of one process do not share one either.

#include <sys/types.h>

#include <filesystem>

class TestProcessHome {
public:
    TestProcessHome();
    ~TestProcessHome();
    TestProcessHome(const TestProcessHome&) = delete;
    TestProcessHome& operator=(const TestProcessHome&) = delete;

    // Whether this program was started by a test process (a host it runs, a death test's child): the home, and what
    // else the test gave it through the environment, are that test's.
    static bool startedByATest();

private:
    std::filesystem::path folder_;  // none when the home was given by the test process that started this one
    pid_t owner_;
};
