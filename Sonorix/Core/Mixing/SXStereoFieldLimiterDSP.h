#pragma once

#include "SXDSPBase.h"
#include "SXFilterParameter.h"
#include "SXLinearParameterRamp.h"

#include <array>

// Narrows (or, past its range, widens or swaps) the stereo image: each side takes a share of the other,
//   left = L (1 - a / 2) + (a R) / 2,  right = R (1 - a / 2) + (a L) / 2,
// so amount 0 passes, 1 gives (L + R) / 2 on both sides, 2 swaps them and -1 widens. The amount is used as
// given (no clamping; a value that is not a finite number is ignored). Address 0 amount, 1 ramp duration.
//
// A one-channel stream passes unchanged (its own mix with itself) and never touches a second buffer; channels
// from the third on pass unchanged. Stopped, the input is copied into the output memory given (re-pointing an
// output only where it has none), so host memory is always written.
class SXStereoFieldLimiterDSP final : public SXDSPBase {
public:
    enum Address : AUParameterAddress { amountAddress = 0, rampDurationAddress = 1 };

    static constexpr std::array<SXFilterParameter, 1> parameters{{
        {"amount", "Limiting amount", kAudioUnitParameterUnit_Generic, 0, 1, 1},
    }};

    void setParameter(AUParameterAddress address, float value, bool immediate) override;
    float getParameter(AUParameterAddress address) override;
    void process(uint32_t frameCount, uint32_t bufferOffset) override;

    const SXLinearParameterRamp& ramp(AUParameterAddress) const { return amount_; }

private:
    SXLinearParameterRamp amount_{1.0f};
};

extern "C" SXDSPBase* createStereoFieldLimiterDSP(int channelCount, double sampleRate);
