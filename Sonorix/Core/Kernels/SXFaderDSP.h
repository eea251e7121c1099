#pragma once

#include "ParameterRamper.h"
#include "SXDSPBase.h"

#include <atomic>
#include <memory>

// The fader's kernel: the left and the right channel times two gains, each a ParameterRamper stepped every frame,
// with a swap switch and a mono switch (mono wins). Parameter-ramp events (automation) become shaped ramps whose
// curve the taper, skew and offset set; a gain set directly moves to its value through the ramper's de-zipper
// check, which the render thread runs (through the hand-off), so only the render thread moves the ramp.
//
// Stopped, the output is the input and the ramps stand still. One channel takes the left gain alone; channels from
// the third on pass unchanged.
class SXFaderDSP : public SXDSPBase {
public:
    enum : AUParameterAddress {
        leftGainAddress = 0,
        rightGainAddress = 1,
        taperAddress = 2,
        skewAddress = 3,
        offsetAddress = 4,
        flipStereoAddress = 5,
        mixToMonoAddress = 6,
    };
    // The de-zipper length of a direct gain change.
    static constexpr uint32_t kDezipperFrames = 1024;

    SXFaderDSP();

    // Any thread (the taper, skew, offset and the switches are single values; a gain goes through the hand-off).
    void setParameter(AUParameterAddress address, float value, bool immediate) override;
    float getParameter(AUParameterAddress address) override;
    // Render thread: a gain ramps to the value over `duration` frames; the shape values are set at once.
    void startRamp(AUParameterAddress address, float value, uint32_t duration) override;
    void process(uint32_t frameCount, uint32_t bufferOffset) override;

    const ParameterRamper& leftRamper() const { return gains_->left; }
    const ParameterRamper& rightRamper() const { return gains_->right; }

private:
    struct GainBlock {
        ParameterRamper left{1};
        ParameterRamper right{1};
        std::atomic<bool> flipStereo{false};
        std::atomic<bool> mixToMono{false};
    };
    void setShape(AUParameterAddress address, float value);
    void setGain(ParameterRamper& ramper, float value);

    std::unique_ptr<GainBlock> gains_;
};

// Makes the fader's kernel, initialised for the channel count and rate.
SXDSPBase* createFaderDSP(int32_t channelCount, double sampleRate);
