#pragma once

#include "SXSoundpipeDSPBase.h"

// Removes the DC offset of every channel: channel 0 runs its own filter, every other channel shares a second one.
class SXDCBlockDSP : public SXSoundpipeDSPBase {
public:
    SXDCBlockDSP() = default;
    ~SXDCBlockDSP() override;

    void init(int32_t channelCount, double sampleRate) override;
    void deinit() override;
    void process(uint32_t frameCount, uint32_t bufferOffset) override;
    // Both filters' memories back to zero: nothing of the signal before passes on.
    void reset() override;

protected:
    // Both filters' memories hold exact zeros (a tail decays there once denormals are flushed).
    bool isAtRest() const override;

private:
    sp_dcblock* first = nullptr;
    sp_dcblock* others = nullptr;
};

SXDSPBase* createDCBlockDSP(int channelCount, double sampleRate);
