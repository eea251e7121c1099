#include "SXSharedTimeStamp.h"

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}

void SXSharedTimeStamp::store(const AudioTimeStamp& stamp) {
    const uint32_t sequence = sequence_.load(kRelaxed);
    sequence_.store(sequence + 1, kRelaxed);
    std::atomic_thread_fence(std::memory_order_release);
    sampleTime_.store(stamp.mSampleTime, kRelaxed);
    hostTime_.store(stamp.mHostTime, kRelaxed);
    rateScalar_.store(stamp.mRateScalar, kRelaxed);
    flags_.store(stamp.mFlags, kRelaxed);
    sequence_.store(sequence + 2, std::memory_order_release);
}

AudioTimeStamp SXSharedTimeStamp::load() const {
    AudioTimeStamp stamp;
    for (;;) {
        const uint32_t before = sequence_.load(std::memory_order_acquire);
        stamp.mSampleTime = sampleTime_.load(kRelaxed);
        stamp.mHostTime = hostTime_.load(kRelaxed);
        stamp.mRateScalar = rateScalar_.load(kRelaxed);
        stamp.mFlags = flags_.load(kRelaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1u) == 0 && sequence_.load(kRelaxed) == before) return stamp;
    }
}
