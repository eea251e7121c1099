/*
 * Keeps a ring of samples that is read at a fractional position. setDelayMs places that position
 * relative to the write index, and push then moves both on by one sample, so the delay holds until
 * it is aimed again.
 */
#include "AdjustableDelayLine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SonorixCore {

bool AdjustableDelayLine::init(double sampleRate, double maxDelayMs) {
    sampleRate_ = sampleRate;
    maxDelayMs_ = maxDelayMs;
    buffer_.reset();
    const double samples = std::trunc(sampleRate * maxDelayMs / 1000.0);
    // The negated comparison also refuses NaN, which fails every ordering test.
    if (!(samples >= 2.0) || samples > double(std::numeric_limits<int32_t>::max())) {
        capacity_ = 0;
        return false;
    }
    capacity_ = int32_t(samples);
    buffer_ = std::make_unique<float[]>(std::size_t(capacity_));  // value-initialised: silent
    writeIndex_ = 0;
    readIndex_ = float(capacity_ - 1);
    feedback_ = 0;
    lastOutput_ = 0;
    return true;
}

void AdjustableDelayLine::deinit() { buffer_.reset(); }

void AdjustableDelayLine::clear() {
    if (buffer_) std::fill_n(buffer_.get(), capacity_, 0.0f);
    // What last left the line goes too: a ping-pong delay feeds it back, and would sound one more echo.
    lastOutput_ = 0;
}

void AdjustableDelayLine::setDelayMs(double delayMs) {
    if (!buffer_) return;
    // NaN would slip through min and both clamps and end up as a buffer index, so it counts as no
    // delay.
    double d = std::isnan(delayMs) ? 0.0 : std::min(delayMs, maxDelayMs_);
    if (d < 0) d = 0;
    float samples = float(sampleRate_ * d / 1000.0);
    samples = std::clamp(samples, 1.0f, float(capacity_));
    // With the write index at 10, a capacity of 100 and a delay of 12.5 samples, this gives -2.5
    // and wraps to 97.5. push then takes half each of slots 97 and 98.
    float read = float(writeIndex_) - samples;
    while (read < 0) read += float(capacity_);
    while (read >= float(capacity_)) read -= float(capacity_);
    readIndex_ = read;
}

float AdjustableDelayLine::push(float x) {
    if (!buffer_) return x;
    const float r = readIndex_;
    int32_t i = int32_t(r);
    if (i >= capacity_) i = capacity_ - 1;
    const int32_t i1 = i + 1 == capacity_ ? 0 : i + 1;
    const float frac = r - float(i);
    readIndex_ = r + 1.0f >= float(capacity_) ? r + 1.0f - float(capacity_) : r + 1.0f;
    const float y = (1.0f - frac) * buffer_[std::size_t(i)] + frac * buffer_[std::size_t(i1)];
    const float written = x + feedback_ * y;
    // One non-finite sample would circulate in the line for good.
    buffer_[std::size_t(writeIndex_)] = std::isfinite(written) ? written : 0.0f;
    writeIndex_ = writeIndex_ + 1 == capacity_ ? 0 : writeIndex_ + 1;
    lastOutput_ = y;
    return y;
}

}  // namespace SonorixCore
