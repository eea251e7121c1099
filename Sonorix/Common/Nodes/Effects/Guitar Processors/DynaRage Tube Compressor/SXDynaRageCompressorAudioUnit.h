#pragma once

#include "SXDynaRageCompressorDSPKernel.h"
#include "SXEffectAudioUnit.h"

// The tube compressor's unit, of the older kind: it holds its kernel as a member, pulls its input through its
// own input bus and turns every parameter change into a ramp once render resources are allocated.
class SXDynaRageCompressorAudioUnit : public SXEffectAudioUnit {
public:
    ~SXDynaRageCompressorAudioUnit() override;
    SXDynaRageCompressorAudioUnit(const AudioComponentDescription& description,
                                  AudioComponentInstantiationOptions options);

    void createParameters() override;

    // The setters go straight to the kernel (direct clamps, at once, no ramp). The getters report the unit's
    // own backing values, which keep their starting values: nothing writes them.
    float ratio() const { return ratio_; }
    void setRatio(float v) { kernel_.setRatio(v); }
    float threshold() const { return threshold_; }
    void setThreshold(float v) { kernel_.setThreshold(v); }
    float attackDuration() const { return attackDuration_; }
    void setAttackDuration(float v) { kernel_.setAttackDuration(v); }
    float releaseDuration() const { return releaseDuration_; }
    void setReleaseDuration(float v) { kernel_.setReleaseDuration(v); }
    float rage() const { return rage_; }
    void setRage(float v) { kernel_.setRage(v); }
    bool rageIsOn() const { return rageIsOn_; }
    void setRageIsOn(bool on) { kernel_.setRageIsOn(on); }

    void start() override { kernel_.start(); }
    void stop() override { kernel_.stop(); }
    bool isPlaying() const override { return kernel_.isStarted(); }
    bool isSetUp() const override { return kernel_.isResetted(); }
    bool shouldBypassEffect() const override { return !isPlaying(); }
    void setShouldBypassEffect(bool bypass) override;

    // Fails with -10875 when the output and input channel counts differ; the unit then does not render.
    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override;

    const SXDynaRageCompressorDSPKernel& kernel() const { return kernel_; }
    SXDynaRageCompressorDSPKernel& kernel() { return kernel_; }

private:
    SXDynaRageCompressorDSPKernel kernel_;
    float ratio_ = 1, threshold_ = 0, attackDuration_ = 0.1f, releaseDuration_ = 0.1f, rage_ = 0.1f;
    bool rageIsOn_ = true;
};
