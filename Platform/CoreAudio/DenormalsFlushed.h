#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// Flushes denormals to zero (and treats them as zero) for its own lifetime and puts the thread's previous
// mode back afterwards: render code on a caller's thread must not change how that thread computes later.
class DenormalsFlushed {
public:
#if defined(__SSE__)
    // Writing the control register stalls the pipeline: a scope nested in one already flushing writes it only
    // if the mode changed meanwhile (the exception flags, which every inexact sum raises, are no mode).
    DenormalsFlushed() : saved_(_mm_getcsr()) {
        if ((saved_ & kFlush) != kFlush) _mm_setcsr(saved_ | kFlush);
    }
    ~DenormalsFlushed() {
        if ((saved_ & kFlush) != kFlush || ((_mm_getcsr() ^ saved_) & ~kExceptionFlags) != 0) _mm_setcsr(saved_);
    }
#endif
    DenormalsFlushed(const DenormalsFlushed&) = delete;
    DenormalsFlushed& operator=(const DenormalsFlushed&) = delete;

private:
#if defined(__SSE__)
    static constexpr unsigned kFlush = 0x8040;  // flush to zero, denormals are zero
    static constexpr unsigned kExceptionFlags = 0x3f;
    unsigned saved_;
#endif
};
