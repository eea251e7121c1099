/*
 * Stores one feedback value and routes it by mode. Normally each line feeds back on itself; in
 * ping-pong both lines get 0 and render adds the feedback from the last output instead. Changing
 * the mode therefore has to send the stored value through setFeedback again.
 */
#include "StereoDelay.h"

namespace SonorixCore {

void StereoDelay::init(double sampleRate, double maxDelayMs) {
    left_.init(sampleRate, maxDelayMs);
    right_.init(sampleRate, maxDelayMs);
    // The lines start without feedback; the mode decides where the stored feedback goes.
    setFeedback(feedback_);
}

void StereoDelay::deinit() {
    left_.deinit();
    right_.deinit();
}

void StereoDelay::clear() {
    left_.clear();
    right_.clear();
}

void StereoDelay::setPingPongMode(bool on) {
    pingPong_ = on;
    setFeedback(feedback_);
}

void StereoDelay::setFeedback(float feedback) {
    feedback_ = feedback;
    left_.setFeedback(pingPong_ ? 0.0f : feedback);
    right_.setFeedback(pingPong_ ? 0.0f : feedback);
}

void StereoDelay::setDelayMs(double delayMs) {
    left_.setDelayMs(delayMs);
    right_.setDelayMs(delayMs);
}

void StereoDelay::render(int32_t frames, const float* in0, const float* in1, float* out0, float* out1) {
    const bool stereo = in1 && out1;
    const float m = mix_;
    for (int32_t i = 0; i < frames; ++i) {
        if (!stereo) {
            const float x = pingPong_ ? in0[i] + feedback_ * left_.lastOutput() : in0[i];
            out0[i] = (1 - m) * left_.push(x) + m * in0[i];
            continue;
        }
        float a, b;
        if (pingPong_) {
            // The last output dates from the previous frame, so one trip round the loop takes both
            // delays plus one sample.
            const float x = (in0[i] + in1[i]) * 0.5f + feedback_ * right_.lastOutput();
            a = left_.push(x);
            b = right_.push(a);
        } else {
            a = left_.push(in0[i]);
            b = right_.push(in1[i]);
        }
        // At a mix of 0.25 the output is 0.75 of the delayed signal plus 0.25 of the input.
        out0[i] = (1 - m) * a + m * in0[i];
        out1[i] = (1 - m) * b + m * in1[i];
    }
}

}  // namespace SonorixCore
