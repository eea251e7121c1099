#pragma once

// Waiting on a condition a test can observe, with a generous limit that only decides failure: a slow machine
// (or a sanitizer build) waits longer, a fast one no longer than needed.

#include <chrono>
#include <thread>

// Polls until done() holds or the limit passes; whether it held.
template <typename Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
