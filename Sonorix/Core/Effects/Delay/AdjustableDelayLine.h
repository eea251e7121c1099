#pragma once

#include <cstdint>
#include <memory>

namespace SonorixCore {

// A fractional delay line: a ring of samples with a read position aimed at any delay in milliseconds, read with
// linear interpolation, and feedback inside the line (each sample written is the input plus the feedback share
// of what leaves the line at the same time).
//
// The delay is held between one sample and the whole capacity: the line reads before it writes, so a shorter
// delay would read a whole capacity back. Render thread only: push and setDelayMs never allocate.
class AdjustableDelayLine {
public:
    AdjustableDelayLine() = default;

    // Sizes the line to the whole samples of maxDelayMs at sampleRate and silences it; read aimed at one capacity
    // back, feedback 0. A capacity below 2 samples is refused: the line is left without a buffer (false).
    bool init(double sampleRate, double maxDelayMs);
    void deinit();
    // Silences what the line holds and its last output; the indices stay.
    void clear();
    // Aims the read position: d clamped to [0, maximum delay], then held between 1 sample and the capacity.
    void setDelayMs(double delayMs);
    // Writes one sample and returns the delayed one. Without a buffer the sample passes unchanged.
    float push(float x);

    void setFeedback(float feedback) { feedback_ = feedback; }
    float feedback() const { return feedback_; }
    float lastOutput() const { return lastOutput_; }
    int32_t capacity() const { return capacity_; }
    bool hasBuffer() const { return buffer_ != nullptr; }

private:
    double sampleRate_ = 0;
    double maxDelayMs_ = 0;
    float feedback_ = 0;
    std::unique_ptr<float[]> buffer_;
    int32_t capacity_ = 0;
    int32_t writeIndex_ = 0;
    float readIndex_ = 0;
    float lastOutput_ = 0;
};

}  // namespace SonorixCore
