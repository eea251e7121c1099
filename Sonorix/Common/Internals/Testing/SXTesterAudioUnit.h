#pragma once

#include "SXEffectAudioUnit.h"
#include "SXTesterDSPKernel.h"

#include <string>

// The tester's unit: no parameters; one input bus, recorded by the kernel; the output is silence. Reading
// `samples` gives the count recorded; setSamples sets the total to record (a new recording). The recording goes
// with the render resources. isPlaying keeps the base's answer, false.
class SXTesterAudioUnit final : public SXEffectAudioUnit {
public:
    SXTesterAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
    ~SXTesterAudioUnit() override;

    int32_t samples() const { return int32_t(kernel_.samples()); }
    // False, changing nothing, for a negative count or one whose recording cannot be made.
    bool setSamples(int32_t total) { return total >= 0 && kernel_.setTotalSamples(uint32_t(total)); }
    std::string md5() { return kernel_.md5(); }

    void start() override { kernel_.start(); }
    void stop() override { kernel_.stop(); }

    void createParameters() override;
    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override { return effectRenderBlock(kernel_); }

private:
    SXTesterDSPKernel kernel_;
};
