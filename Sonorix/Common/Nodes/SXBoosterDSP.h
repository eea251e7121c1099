#pragma once

#include "SXDSPBase.h"
#include "SXParameterRamp.h"

// Per-channel gain: channel 0 follows the left gain, every other channel the right gain. Gains are not
// clamped (a negative gain inverts). Addresses: 0 left gain, 1 right gain, 2 ramp duration in seconds,
// 3 ramp type.
class SXBoosterDSP : public SXDSPBase {
public:
    enum Address : AUParameterAddress { leftGainAddress = 0, rightGainAddress = 1, rampDurationAddress = 2,
                                        rampTypeAddress = 3 };

    void setParameter(AUParameterAddress address, float value, bool immediate) override;
    float getParameter(AUParameterAddress address) override;
    void process(uint32_t frameCount, uint32_t bufferOffset) override;

    const SXParameterRamp& leftRamp() const { return left; }
    const SXParameterRamp& rightRamp() const { return right; }

protected:
    // Silence times a steady gain is silence.
    bool isAtRest() const override;

private:
    SXParameterRamp left;
    SXParameterRamp right;
};

SXDSPBase* createBoosterDSP(int channelCount, double sampleRate);
