#pragma once

#include "SXDSPKernel.h"
#include "soundpipe.h"

// An older kernel that runs Soundpipe modules: it owns the Soundpipe data they share, made at the first init
// and kept until the kernel ends; every init sets its rate (truncated to whole hertz) and channel count.
class SXSoundpipeKernel : public SXDSPKernel {
public:
    SXSoundpipeKernel() = default;
    ~SXSoundpipeKernel() override;
    SXSoundpipeKernel(const SXSoundpipeKernel&) = delete;
    SXSoundpipeKernel& operator=(const SXSoundpipeKernel&) = delete;

    // Members call it first, then make their modules with sp.
    void init(int32_t channelCount, double sampleRate) override;

protected:
    sp_data* sp = nullptr;  // owned; null until the first init
};
