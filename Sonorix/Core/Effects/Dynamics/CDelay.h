#pragma once

#include <cstdint>
#include <memory>

// Fractional delay line with an output attenuation. Its delay is counted at a fixed 44.1 samples per
// millisecond whatever the rate; the compressor holds it at 0 ms, where it passes its input straight through.
class CDelay {
public:
    CDelay();
    virtual ~CDelay();

    // Allocates a zeroed buffer of that many samples (none for a size of 0 or less).
    void init(int32_t bufferSize);
    void setDelay_mSec(float milliseconds);
    // Zeroes the buffer, rewinds both indices and derives the working values again.
    void resetDelay();
    void cookVariables();
    // One sample through the line; always true.
    bool processAudio(const float* input, float* output);

    float delayInSamples() const { return delayInSamples_; }
    float outputAttenuation() const { return outputAttenuation_; }
    int32_t readIndex() const { return readIndex_; }
    int32_t writeIndex() const { return writeIndex_; }
    int32_t bufferSize() const { return bufferSize_; }

private:
    float delayInSamples_ = 0;
    float outputAttenuation_ = 0;
    std::unique_ptr<float[]> buffer_;
    int32_t readIndex_ = 0;
    int32_t writeIndex_ = 0;
    int32_t bufferSize_ = 0;
    float delay_ = 0;
    float outputAttenuationDb_ = 0;
};
