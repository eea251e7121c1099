#pragma once

#include "AdjustableDelayLine.h"

namespace SonorixCore {

// Two delay lines with feedback and a mix, or in ping-pong mode one after the other: the mono sum is delayed on
// the left, the left's output once more on the right, and the right's output is fed back into the left.
// The mix is the dry share: 1 passes the input, 0 outputs only the delayed signal.
class StereoDelay {
public:
    void init(double sampleRate, double maxDelayMs);
    void deinit();
    void clear();

    void setPingPongMode(bool on);
    void setFeedback(float feedback);
    void setDelayMs(double delayMs);
    void setDryWetMix(float mix) { mix_ = mix; }
    bool pingPong() const { return pingPong_; }

    // Renders `frames` frames. With one channel (in1 or out1 null) channel 0 runs through the left line alone and
    // no second buffer is touched; ping-pong then takes channel 0 as the mono sum.
    void render(int32_t frames, const float* in0, const float* in1, float* out0, float* out1);

private:
    float feedback_ = 0;
    float mix_ = 0.5f;
    bool pingPong_ = false;
    AdjustableDelayLine left_, right_;
};

}  // namespace SonorixCore
