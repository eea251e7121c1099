/*
 * Runs a feedback echo over one circular line per channel, with a write index shared by all of
 * them. allocate sizes the lines for the longest delay, so a later change of delay time moves only
 * the read position. Each block first picks up changed parameters, then for every frame reads the
 * echo, filters it, writes input plus feedback, and mixes the output.
 */
#include "BuiltInDelay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

// The rows must stay in the order of the Index enum, whose values are used to look them up.
const std::array<BuiltInParameter, 4> BuiltInDelay::kParameters{{
    {BuiltInDelay::WetDryMix, "wet/dry mix", "%", 0.0f, 100.0f, 100.0f},
    {BuiltInDelay::DelayTime, "delay time", "s", 0.0f, static_cast<float>(BuiltInDelay::kMaximumDelayTime), 1.0f},
    {BuiltInDelay::Feedback, "feedback", "%", -100.0f, 100.0f, 50.0f},
    {BuiltInDelay::LowPassCutoff, "low-pass cutoff", "Hz", 10.0f, 22050.0f, 15000.0f},
}};

BuiltInDelay::BuiltInDelay() : BuiltInEffect(kParameters) {}

// Once the sample rate is known, the cutoff is also held to half of it: at 32000 Hz a request for
// 22050 becomes 16000.
float BuiltInDelay::clampValue(const BuiltInParameter& info, float value) const noexcept {
    const float clamped = BuiltInEffect::clampValue(info, value);
    if (info.id != LowPassCutoff || sampleRate() <= 0) return clamped;
    return std::min(clamped, static_cast<float>(sampleRate() * 0.5));
}

void BuiltInDelay::allocate() {
    // A few samples beyond the longest delay, so that the longest delay never reads the sample being written.
    const auto length = static_cast<std::size_t>(std::ceil(kMaximumDelayTime * sampleRate())) + 4;
    channels_.assign(channelCount(), Channel{});
    for (auto& channel : channels_) channel.line.assign(length, 0.0f);
    writeIndex_ = 0;
    // The coefficients depend on the sample rate, so they are renewed here even if no parameter
    // changed.
    updateCoefficients();
}

void BuiltInDelay::reset() noexcept {
    for (auto& channel : channels_) {
        std::fill(channel.line.begin(), channel.line.end(), 0.0f);
        channel.lowPass = 0;
    }
    writeIndex_ = 0;
}

void BuiltInDelay::updateCoefficients() noexcept {
    const double rate = sampleRate() > 0 ? sampleRate() : 44100.0;
    // With less than one sample of delay, the read would touch the slot this frame has yet to
    // write.
    delaySamples_ = std::max(1.0, static_cast<double>(value(kTime)) * rate);
    feedback_ = value(kFeedback) / 100.0f;
    // One-pole coefficient: 15000 Hz at a rate of 44100 gives about 0.88, and lower cutoffs give
    // smaller values, hence a darker echo.
    lowPassCoefficient_ =
        static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * static_cast<double>(value(kCutoff)) / rate));
    wet_ = value(kMix) / 100.0f;
}

void BuiltInDelay::process(const float* const* input, float* const* output, uint32_t frameCount) noexcept {
    if (channels_.empty()) return;
    if (takeParameterChange()) updateCoefficients();

    const std::size_t length = channels_.front().line.size();
    // The cap keeps the older sample, whole + 1 back, at most length - 1 back and so off the write
    // slot.
    const double delay = std::min(delaySamples_, static_cast<double>(length - 2));
    const auto whole = static_cast<std::size_t>(delay);
    const float fraction = static_cast<float>(delay - static_cast<double>(whole));
    const float dry = 1.0f - wet_;

    std::size_t write = writeIndex_;
    for (uint32_t i = 0; i < frameCount; ++i) {
        // Linear interpolation between the samples `whole` and `whole + 1` back from the write position.
        const std::size_t newer = write >= whole ? write - whole : write + length - whole;
        // Both positions wrap: with a length of 100, write at 1 and whole at 3, newer is 98 and
        // older 97.
        const std::size_t older = newer > 0 ? newer - 1 : length - 1;
        for (std::size_t ch = 0; ch < channels_.size(); ++ch) {
            Channel& channel = channels_[ch];
            const float delayed = channel.line[newer] + (channel.line[older] - channel.line[newer]) * fraction;
            channel.lowPass += lowPassCoefficient_ * (delayed - channel.lowPass);
            // The input is read before the output is stored, so a channel may be processed in
            // place.
            const float x = input[ch][i];
            channel.line[write] = x + feedback_ * channel.lowPass;
            output[ch][i] = dry * x + wet_ * channel.lowPass;
        }
        write = write + 1 == length ? 0 : write + 1;
    }
    writeIndex_ = write;

    for (auto& channel : channels_) {
        if (std::abs(channel.lowPass) < kSilence) channel.lowPass = 0;
        // NaN or infinity would feed itself back for ever, so both the filter and the line are
        // cleared.
        if (!std::isfinite(channel.lowPass)) {
            channel.lowPass = 0;
            std::fill(channel.line.begin(), channel.line.end(), 0.0f);
        }
    }
}
