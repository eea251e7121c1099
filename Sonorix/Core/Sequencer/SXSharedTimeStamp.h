#pragma once

#include "CoreAudioTypes.h"

#include <atomic>
#include <cstdint>

// A time stamp that the render thread writes and control code reads without a lock. It keeps the fields a
// timeline uses (sample time, host time, rate scalar, flags) as atomics, and a sequence count lets a reader
// retry until it has a set written together. The render thread is the one writer.
class SXSharedTimeStamp {
public:
    void store(const AudioTimeStamp& stamp);
    // The other fields of the stamp are zero.
    AudioTimeStamp load() const;

private:
    std::atomic<uint32_t> sequence_{0};  // odd while a store is under way
    std::atomic<double> sampleTime_{0};
    std::atomic<uint64_t> hostTime_{0};
    std::atomic<double> rateScalar_{0};
    std::atomic<uint32_t> flags_{0};
};
