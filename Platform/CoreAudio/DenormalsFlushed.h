#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// Flushes denormals to zero (and treats them as zero) for its own lifetime and puts the thread's previous
// mode back afterwards: render code on a caller's thread must not change how that thread computes later.
class DenormalsFlushed {
public:
#if defined(__SSE__)
    DenormalsFlushed() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040); }
    ~DenormalsFlushed() { _mm_setcsr(saved_); }
#endif
    DenormalsFlushed(const DenormalsFlushed&) = delete;
    DenormalsFlushed& operator=(const DenormalsFlushed&) = delete;

private:
#if defined(__SSE__)
    unsigned saved_;
#endif
};
