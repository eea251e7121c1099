#pragma once

#include "SXBuffered.h"
#include "SXSoundpipeKernel.h"

#include <atomic>

// Scales the input so that its level follows the comparator's, with one balance module for all channels (it
// sees the channels interleaved, frame by frame). A comparator narrower than the input reads as silence on the
// channels it lacks. Stopped, the input passes unchanged.
//
// Threads: started is an atomic; the buffer lists are set and read on the render thread only.
class SXBalancerDSPKernel : public SXSoundpipeKernel, public SXBuffered {
public:
    SXBalancerDSPKernel() = default;
    ~SXBalancerDSPKernel() override;
    SXBalancerDSPKernel(const SXBalancerDSPKernel&) = delete;
    SXBalancerDSPKernel& operator=(const SXBalancerDSPKernel&) = delete;

    // A fresh balance module (the one before, if any, is freed: no render runs during init).
    void init(int32_t channelCount, double sampleRate) override;
    void destroyBalance();

    void start() { started.store(true, std::memory_order_relaxed); }
    void stop() { started.store(false, std::memory_order_relaxed); }
    bool isPlaying() const { return started.load(std::memory_order_relaxed); }

    void setComparatorBuffers(AudioBufferList* comparator) { compBufferListPtr = comparator; }
    void process(uint32_t frameCount, uint32_t bufferOffset) override;
    void startRamp(AUParameterAddress, float, uint32_t) override {}

    const sp_bal* balance() const { return bal; }

private:
    int32_t inputChannels = 4;  // as constructed; not read
    AudioBufferList* compBufferListPtr = nullptr;  // not owned
    sp_bal* bal = nullptr;
    std::atomic<bool> started{true};
};
