/*
 * Copies audio through while feeding it to a pitch tracker, and publishes the latest frequency and
 * amplitude for other threads. Hop size and peak count are checked and stored by their setters,
 * but reach the tracker only when init builds a new one.
 */
#include "SXFrequencyTrackerDSPKernel.h"

#include <algorithm>

SXFrequencyTrackerDSPKernel::~SXFrequencyTrackerDSPKernel() { destroyTracker(); }

bool SXFrequencyTrackerDSPKernel::isValidHopSize(uint32_t hop) {
    // A power of two shares no bit with the number below it: hop 4096 gives 8192 & 8191 = 0 and
    // passes, hop 100 gives 200 & 199 = 192 and fails.
    return hop >= 64 && hop <= 4096 && ((2 * hop) & (2 * hop - 1)) == 0;
}

bool SXFrequencyTrackerDSPKernel::isValidPeakCount(uint32_t peaks) { return peaks >= 1 && peaks <= 100; }

bool SXFrequencyTrackerDSPKernel::setHopSize(uint32_t value) {
    if (!isValidHopSize(value)) return false;
    hopSize_.store(int32_t(value), std::memory_order_relaxed);
    return true;
}

bool SXFrequencyTrackerDSPKernel::setPeakCount(uint32_t value) {
    if (!isValidPeakCount(value)) return false;
    peakCount_.store(int32_t(value), std::memory_order_relaxed);
    return true;
}

void SXFrequencyTrackerDSPKernel::init(int32_t channelCount, double rate) {
    // Comes first, since the tracker is set up with the base kernel's sp.
    SXSoundpipeKernel::init(channelCount, rate);
    destroyTracker();
    if (sp_ptrack_create(&ptrack) != SP_OK) return;
    if (sp_ptrack_init(sp, ptrack, hopSize(), peakCount()) != SP_OK) destroyTracker();
}

void SXFrequencyTrackerDSPKernel::destroyTracker() {
    if (ptrack) sp_ptrack_destroy(&ptrack);
}

void SXFrequencyTrackerDSPKernel::process(uint32_t frameCount, uint32_t bufferOffset) {
    if (!inBufferListPtr || !outBufferListPtr) return;
    // The smallest of the three counts, with a negative channel count taken as 0 before it turns
    // unsigned.
    const uint32_t count = std::min({uint32_t(std::max(channels, 0)), inBufferListPtr->mNumberBuffers,
                                     outBufferListPtr->mNumberBuffers});
    const bool tracking = started.load(std::memory_order_relaxed);
    // Starts from the last readings, so a call with no frames or no tracker stores them back
    // unchanged.
    float frequency = trackedFrequency(), amplitude = trackedAmplitude();
    for (uint32_t i = 0; i < frameCount; ++i) {
        const uint32_t t = bufferOffset + i;
        for (uint32_t c = 0; c < count; ++c) {
            float x = static_cast<const float*>(inBufferListPtr->mBuffers[c].mData)[t];
            if (!tracking) {
                frequency = 0;
                amplitude = 0;
            } else if (ptrack) {
                sp_ptrack_compute(sp, ptrack, &x, &frequency, &amplitude);
            }
            static_cast<float*>(outBufferListPtr->mBuffers[c].mData)[t] = x;
        }
    }
    // The readings of the call's last frame; written whole, read from any thread.
    trackedFrequency_.store(frequency, std::memory_order_relaxed);
    trackedAmplitude_.store(amplitude, std::memory_order_relaxed);
}
