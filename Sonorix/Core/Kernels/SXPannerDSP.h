#pragma once

#include "SXLinearParameterRamp.h"
#include "SXSoundpipeDSPBase.h"

// Places a stereo signal between left and right with Soundpipe's equal-power stereo panner. Addresses: 0 pan
// (-1 left ... 1 right, not clamped), 1 ramp duration in seconds. The pan glides linearly, stepped every eighth
// frame, whether the kernel is started or not.
//
// Panning needs a left and a right channel on both sides. With fewer (a mono stream, or buffer lists shorter than
// the channel count) the kernel passes every channel it can reach through unchanged and never touches a buffer
// that is not there; channels beyond the first two are passed through as well.
class SXPannerDSP : public SXSoundpipeDSPBase {
public:
    enum Address : AUParameterAddress { panAddress = 0, rampDurationAddress = 1 };

    SXPannerDSP() = default;
    ~SXPannerDSP() override;

    void init(int32_t channelCount, double sampleRate) override;
    void deinit() override;
    void setParameter(AUParameterAddress address, float value, bool immediate) override;
    float getParameter(AUParameterAddress address) override;
    void process(uint32_t frameCount, uint32_t bufferOffset) override;

    const SXLinearParameterRamp& panRamp() const { return panRamp_; }

private:
    // Whether both buffer lists and the channel count give a left and a right channel.
    bool canPan() const;

    sp_panst* panst = nullptr;
    SXLinearParameterRamp panRamp_;
};

SXDSPBase* createPannerDSP(int channelCount, double sampleRate);
