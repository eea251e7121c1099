#pragma once

// Waiting on a condition a test can observe, with a generous limit that only decides failure: a slow machine
// (or a sanitizer build) waits longer, a fast one no longer than needed.

#include <chrono>
#include <thread>

// Polls until done() holds or the limit passes; whether it held. The default limit allows for a machine whose every
// core is busy with other work.
template <typename Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// As waitFor, yielding between looks rather than sleeping: for a wait that is over in a moment as a rule (two
// threads kept in step), where a sleep at each look would slow the test down.
template <typename Predicate>
bool spinUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}
