#pragma once

#include "SXBuffered.h"
#include "SXDSPKernel.h"
#include "soundpipe.h"

#include <atomic>
#include <cstdint>
#include <string>

// Records the first totalSamples samples of its input, channels interleaved frame by frame, into a test module,
// and gives their MD5 digest; its output is silence. The recorded count is never reset: a new total at or below
// it records nothing more.
//
// Threads: a new recording (setTotalSamples) is made off the render thread and swapped in through the hand-off;
// the one it replaces is freed off the render thread. The render thread publishes which recording it writes,
// and the recorded count after the samples it counts, so the digest reads only the latest recording and only
// once the render is done with it. setTotalSamples, md5 and destroyRecording run on one thread at a time. The
// digest is computed once the recording is complete and kept until a new recording or deallocation; until then,
// while a render may still write (or not yet have taken) the latest recording, it reads "".
class SXTesterDSPKernel : public SXDSPKernel, public SXBuffered {
public:
    SXTesterDSPKernel() = default;
    ~SXTesterDSPKernel() override;
    SXTesterDSPKernel(const SXTesterDSPKernel&) = delete;
    SXTesterDSPKernel& operator=(const SXTesterDSPKernel&) = delete;

    // False (nothing changed) when the recording cannot be made.
    bool setTotalSamples(uint32_t total);
    uint32_t totalSamples() const { return totalSamples_.load(std::memory_order_acquire); }
    uint32_t samples() const { return samples_.load(std::memory_order_acquire); }
    // The 32 lower-case hex digits of the recording's MD5, zeros standing for what is not recorded yet; "" without
    // a recording (none made, or render resources released since).
    std::string md5();
    // Frees the recording (render resources are gone): recording does nothing until the next setTotalSamples.
    void destroyRecording();

    void start() { started.store(true, std::memory_order_relaxed); }
    void stop() { started.store(false, std::memory_order_relaxed); }

    void process(uint32_t frameCount, uint32_t bufferOffset) override;
    void startRamp(AUParameterAddress, float, uint32_t) override {}

private:
    sp_test* test = nullptr;                        // the render thread's while rendering
    std::atomic<const sp_test*> inUse_{nullptr};    // `test`, published by the render thread once taken
    sp_test* latest_ = nullptr;                     // the last recording made (the caller's; owned by `test` once taken)
    std::atomic<uint32_t> samples_{0};
    std::atomic<uint32_t> totalSamples_{0};
    std::atomic<bool> started{true};
    std::string digest_;  // cached once the recording is complete
};
