#pragma once

#include "ThreadEventCounter.h"

// Counts heap allocations (new, new[], malloc, calloc, realloc, aligned forms) made by threads that opted in.
// Linked into the realtime test binaries, where it replaces operator new and malloc for the whole binary.
class AllocationCounter : public ThreadEventCounter<AllocationCounter> {
public:
    // Whether malloc and friends are counted too (not under a sanitizer, whose allocator owns them; operator
    // new is counted always).
    static bool countsMalloc() { return !underSanitizer(); }
};
