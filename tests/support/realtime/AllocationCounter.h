#pragma once

#include <cstddef>

// Counts heap allocations made by threads that opted in. Linked into the realtime test binaries, where it
// replaces operator new and malloc for the whole binary; each thread counts only while it is watching.
namespace AllocationCounter {

// Whether malloc and friends are counted too (not under a sanitizer, whose allocator owns them; operator
// new is counted always).
bool countsMalloc();

// Start or stop counting the calling thread's allocations.
void watchThisThread(bool watching);
bool isWatchingThisThread();
// Allocations (new, new[], malloc, calloc, realloc, aligned forms) by watched threads since the last reset.
std::size_t count();
void reset();

// Counts the calling thread's allocations for its lifetime.
class Scope {
public:
    Scope() { watchThisThread(true); }
    ~Scope() { watchThisThread(false); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

}  // namespace AllocationCounter
