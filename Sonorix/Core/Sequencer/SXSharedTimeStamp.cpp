#include "SXSharedTimeStamp.h"

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kRelease = std::memory_order_release;
constexpr auto kAcquire = std::memory_order_acquire;
}  // namespace

// A sequence lock without fences: each field is stored with release, so a reader that sees any new field also sees
// the odd count stored before it, and retries.
void SXSharedTimeStamp::store(const AudioTimeStamp& stamp) {
    const uint32_t sequence = sequence_.load(kRelaxed);
    sequence_.store(sequence + 1, kRelaxed);
    sampleTime_.store(stamp.mSampleTime, kRelease);
    hostTime_.store(stamp.mHostTime, kRelease);
    rateScalar_.store(stamp.mRateScalar, kRelease);
    flags_.store(stamp.mFlags, kRelease);
    sequence_.store(sequence + 2, kRelease);
}

AudioTimeStamp SXSharedTimeStamp::load() const {
    AudioTimeStamp stamp;
    for (;;) {
        const uint32_t before = sequence_.load(kAcquire);
        stamp.mSampleTime = sampleTime_.load(kAcquire);
        stamp.mHostTime = hostTime_.load(kAcquire);
        stamp.mRateScalar = rateScalar_.load(kAcquire);
        stamp.mFlags = flags_.load(kAcquire);
        if ((before & 1u) == 0 && sequence_.load(kRelaxed) == before) return stamp;
    }
}
