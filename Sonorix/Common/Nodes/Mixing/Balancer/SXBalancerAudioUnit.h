#pragma once

#include "SXBalancerDSPKernel.h"
#include "SXEffectAudioUnit.h"

// The balancer's unit: no parameters; two input buses, the signal (0) and the comparator (1), both pulled every
// render call (a failed pull of either, or none connected, is returned at once). Render resources need as many
// output channels as signal channels; the comparator may have fewer, its missing channels reading as silence.
class SXBalancerAudioUnit final : public SXEffectAudioUnit {
public:
    SXBalancerAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
    ~SXBalancerAudioUnit() override;

    void start() override { kernel_.start(); }
    void stop() override { kernel_.stop(); }
    bool isPlaying() const override { return kernel_.isPlaying(); }

    void createParameters() override;
    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override;

private:
    SXBalancerDSPKernel kernel_;
    BufferedInputBus comparatorBus_;
};
