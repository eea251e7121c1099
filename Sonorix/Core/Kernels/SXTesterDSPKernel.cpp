/*
 * Captures input on the render thread and hashes it on the caller's thread. setTotalSamples()
 * swaps a new recording in through the hand-off, process() appends to it, and md5() reads it once
 * inUse_ shows that the render side has taken the latest one.
 */
#include "SXTesterDSPKernel.h"

#include <algorithm>
#include <utility>

namespace {

void destroyTest(void* test) {
    auto* t = static_cast<sp_test*>(test);
    sp_test_destroy(&t);
}

}  // namespace

SXTesterDSPKernel::~SXTesterDSPKernel() { destroyRecording(); }

bool SXTesterDSPKernel::setTotalSamples(uint32_t total) {
    sp_test* fresh = nullptr;
    if (sp_test_create(&fresh, total) != SP_OK) return false;
    digest_.clear();
    handOff().freeRetired();
    handOff().performRetiring([this, fresh, total] {
        handOff().retire(std::exchange(test, fresh), destroyTest);
        // The total is stored before the release of inUse_, so md5(), which acquires inUse_ first,
        // cannot pair the new recording with the old total.
        totalSamples_.store(total, std::memory_order_relaxed);
        inUse_.store(fresh, std::memory_order_release);
    });
    latest_ = fresh;
    handOff().freeRetired();
    return true;
}

std::string SXTesterDSPKernel::md5() {
    if (!digest_.empty()) return digest_;
    handOff().freeRetired();
    // Until the render thread has taken the latest recording, the count and total it publishes are the old one's.
    if (!latest_ || inUse_.load(std::memory_order_acquire) != latest_) return "";
    // Without a render the recording is ours to read; with one, only once it is complete (the count published
    // after the samples).
    const bool complete = samples() >= totalSamples();
    if (handOff().isRendering() && !complete) return "";
    char hex[33] = {};
    if (sp_test_md5(latest_, hex) != SP_OK) return "";
    // Only a complete recording's digest is cached; a partial one may still change.
    if (complete) digest_ = hex;
    return hex;
}

void SXTesterDSPKernel::destroyRecording() {
    if (test) sp_test_destroy(&test);
    inUse_.store(nullptr, std::memory_order_relaxed);
    latest_ = nullptr;
    digest_.clear();
}

void SXTesterDSPKernel::process(uint32_t frameCount, uint32_t bufferOffset) {
    if (!outBufferListPtr) return;
    const uint32_t outputs = std::min(uint32_t(std::max(channels, 0)), outBufferListPtr->mNumberBuffers);
    const uint32_t inputs = inBufferListPtr ? std::min(outputs, inBufferListPtr->mNumberBuffers) : 0;
    const bool recording = started.load(std::memory_order_relaxed) && test;
    uint32_t recorded = samples_.load(std::memory_order_relaxed);
    const uint32_t total = totalSamples_.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < frameCount; ++i) {
        const uint32_t t = bufferOffset + i;
        for (uint32_t c = 0; c < outputs; ++c) {
            // The limit is checked per sample, not per frame: with a total of 5 and two outputs,
            // the third frame records channel 0 only. An output channel without an input records
            // zeros.
            if (recording && recorded < total) {
                const float x = c < inputs ? static_cast<const float*>(inBufferListPtr->mBuffers[c].mData)[t] : 0.0f;
                sp_test_add_sample(test, x);
                ++recorded;
            }
            static_cast<float*>(outBufferListPtr->mBuffers[c].mData)[t] = 0.0f;
        }
    }
    samples_.store(recorded, std::memory_order_release);
}
