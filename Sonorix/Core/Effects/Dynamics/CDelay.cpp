/*
 * Runs a ring buffer whose read index trails the write index by the whole part of the delay.
 * cookVariables derives the gain, the delay in samples and the read index from the stored
 * settings. init leaves both indices as they are, so resetDelay should follow it, as in the
 * compressor.
 */
#include "CDelay.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSamplesPerMillisecond = 44.1f;

}  // namespace

CDelay::CDelay() { cookVariables(); }

CDelay::~CDelay() = default;

void CDelay::init(int32_t bufferSize) {
    bufferSize_ = std::max(bufferSize, 0);
    buffer_ = bufferSize_ > 0 ? std::make_unique<float[]>(std::size_t(bufferSize_)) : nullptr;
}

void CDelay::setDelay_mSec(float milliseconds) {
    delay_ = milliseconds;
    cookVariables();
}

void CDelay::resetDelay() {
    if (buffer_) std::fill_n(buffer_.get(), bufferSize_, 0.0f);
    readIndex_ = 0;
    writeIndex_ = 0;
    cookVariables();
}

void CDelay::cookVariables() {
    outputAttenuation_ = std::pow(10.0f, outputAttenuationDb_ / 20.0f);
    delayInSamples_ = delay_ * kSamplesPerMillisecond;
    readIndex_ = writeIndex_ - int32_t(delayInSamples_);
    // A single wrap is enough only while the delay does not exceed the buffer.
    if (readIndex_ < 0) readIndex_ += bufferSize_;
}

bool CDelay::processAudio(const float* input, float* output) {
    const float x = *input;
    float y = x;
    // Without a buffer there is nothing to read or write: the line passes its input.
    if (!buffer_) {
        *output = y * outputAttenuation_;
        return true;
    }
    // With no delay the current sample is not in the buffer yet, so y stays the input.
    if (delayInSamples_ != 0) {
        const float fraction = delayInSamples_ - float(int32_t(delayInSamples_));
        const int32_t previous = readIndex_ == 0 ? bufferSize_ - 1 : readIndex_ - 1;
        // For a delay of 110.25 samples this blends 0.75 of the sample 110 back with 0.25 of the
        // one 111 back.
        y = (1.0f - fraction) * buffer_[std::size_t(readIndex_)] + fraction * buffer_[std::size_t(previous)];
    }
    buffer_[std::size_t(writeIndex_)] = x;
    if (++writeIndex_ >= bufferSize_) writeIndex_ = 0;
    if (++readIndex_ >= bufferSize_) readIndex_ = 0;
    *output = y * outputAttenuation_;
    return true;
}
