/*
 * Sets up and runs the two delay lines. The type decides the delay range and LFO shape in init,
 * and Render turns each LFO reading into a left and a right delay before pushing the input
 * through.
 */
#include "SXModulatedDelay.h"

namespace {

constexpr int kTableLength = 256;

}  // namespace

void SXModulatedDelay::init(int32_t, double sampleRate) {
    minDelay_ = 3.518f;
    maxDelay_ = 24.0f;
    lfo_.init(sampleRate, modFrequency_, kTableLength);
    if (type_ == SXModulatedDelayTypeFlanger) {
        minDelay_ = 0.01f;
        maxDelay_ = 10.0f;
        lfo_.table().triangle(1);
    } else {
        lfo_.table().sinusoid(1);
    }
    // For the chorus this gives a middle of 13.759 ms and a half-range of 10.241 ms.
    midDelay_ = (minDelay_ + maxDelay_) / 2;
    delayRange_ = (maxDelay_ - minDelay_) / 2;
    // The lines are sized from maxDelay_, so the type's range must be settled first.
    left_.init(sampleRate, maxDelay_);
    right_.init(sampleRate, maxDelay_);
    left_.setDelayMs(minDelay_);
    right_.setDelayMs(minDelay_);
}

void SXModulatedDelay::deinit() {
    left_.deinit();
    right_.deinit();
    lfo_.deinit();
}

void SXModulatedDelay::Render(uint32_t channels, uint32_t frames, const float* const* in, float* const* out) {
    const SonorixCore::FunctionTable& table = lfo_.table();
    const float depthMs = delayRange_ * depth_;
    for (uint32_t i = 0; i < frames; ++i) {
        const float phase = lfo_.currentPhase();
        const float l = float(table.interpolatedValue(phase));
        const float r = float(table.interpolatedValue(phase + 0.25f));
        lfo_.advance();
        if (type_ == SXModulatedDelayTypeFlanger) {
            // Adding 1 keeps the sweep at or above the minimum: at depth 1, l from -1 to 1 gives
            // 0.01 to 10 ms.
            left_.setDelayMs(minDelay_ + depthMs * (l + 1));
            right_.setDelayMs(minDelay_ + depthMs * (r + 1));
        } else {
            left_.setDelayMs(midDelay_ + depthMs * l);
            right_.setDelayMs(midDelay_ + depthMs * r);
        }
        out[0][i] = (1 - mix_) * in[0][i] + mix_ * left_.push(in[0][i]);
        if (channels >= 2) out[1][i] = (1 - mix_) * in[1][i] + mix_ * right_.push(in[1][i]);
    }
}
