#pragma once

#include "AdjustableDelayLine.h"
#include "FunctionTableOscillator.h"

#include <cstdint>

enum SXModulatedDelayType : int32_t { SXModulatedDelayTypeChorus = 0, SXModulatedDelayTypeFlanger = 1 };

// The chorus and flanger engine: a left and a right delay line whose delays an LFO sweeps every frame (the right
// a quarter cycle after the left), with feedback in the lines and a dry/wet mix. Chorus: 3.518 ... 24 ms around
// the middle on a sine; flanger: from 0.01 ms up on a triangle.
class SXModulatedDelay {
public:
    explicit SXModulatedDelay(SXModulatedDelayType type) : type_(type) {}
    virtual ~SXModulatedDelay() { deinit(); }

    // Allocates the lines and the LFO table (the channel count is not used); the lines start silent.
    void init(int32_t channelCount, double sampleRate);
    void deinit();

    void setModFrequencyHz(float hz) { lfo_.setFrequency(hz); }
    void setLeftFeedback(float feedback) { left_.setFeedback(feedback); }
    void setRightFeedback(float feedback) { right_.setFeedback(feedback); }
    float leftFeedback() const { return left_.feedback(); }
    float rightFeedback() const { return right_.feedback(); }
    void setModDepth(float depth) { depth_ = depth; }
    void setDryWetMix(float mix) { mix_ = mix; }

    // Channel 1 is processed only when channels >= 2 (then out[1] and in[1] must be valid).
    void Render(uint32_t channels, uint32_t frames, const float* const* in, float* const* out);

    float minimumDelayMs() const { return minDelay_; }
    float maximumDelayMs() const { return maxDelay_; }

private:
    float minDelay_ = 0, maxDelay_ = 0, midDelay_ = 0, delayRange_ = 0;
    float modFrequency_ = 1;
    float depth_ = 0;
    float mix_ = 0;
    SXModulatedDelayType type_;
    SonorixCore::AdjustableDelayLine left_, right_;
    SonorixCore::FunctionTableOscillator lfo_;
};
