/*
 * Holds an effect's parameter values, clamps them on the way in, and glides them towards new
 * settings while audio is rendered. A setter stores into an atomic and raises a change count;
 * render turns the new value into a ramp, cuts the block into slices while a ramp runs, and moves
 * the ramps before each slice is processed. The effect's own process then asks takeParameterChange
 * whether to derive its coefficients again. Prepare comes before the first render, as it sets the
 * rate and channel count used there.
 */
#include "BuiltInEffect.h"

#include "AUArrivalCount.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// The most channels a ramp steps through in one go (as many as a built-in unit has).
constexpr uint32_t kMostRampedChannels = 8;

}  // namespace

BuiltInEffect::BuiltInEffect(std::span<const BuiltInParameter> table)
    : table_(table), values_(std::make_unique<std::atomic<float>[]>(table.size())),
      ramps_(std::make_unique<Ramp[]>(table.size())) {
    for (std::size_t i = 0; i < table_.size(); ++i) values_[i].store(table_[i].defaultValue);
}

void BuiltInEffect::prepare(double sampleRate, uint32_t maxFrames, uint32_t channels) {
    sampleRate_.store((std::isfinite(sampleRate) && sampleRate > 0) ? sampleRate : 44100.0, std::memory_order_relaxed);
    maxFrames_ = maxFrames;
    channels_ = channels;
    reclampAll();
    ramped_ = false;  // the values as they are set, until the first render
    allocate();
    // Makes the next takeParameterChange return true even if no parameter was set, so coefficients
    // are derived again for the new rate.
    changeCount_.fetch_add(1, std::memory_order_relaxed);
}

// Ids may have gaps, so an id is not a table position: the dynamics processor's attack time has id
// 4 but index 2.
std::optional<std::size_t> BuiltInEffect::indexOf(uint32_t id) const noexcept {
    for (std::size_t i = 0; i < table_.size(); ++i) {
        if (table_[i].id == id) return i;
    }
    return std::nullopt;
}

float BuiltInEffect::clampValue(const BuiltInParameter& info, float value) const noexcept {
    if (std::isnan(value)) return info.defaultValue;
    return std::clamp(value, info.minValue, info.maxValue);
}

bool BuiltInEffect::setParameter(uint32_t id, float value) noexcept {
    const auto index = indexOf(id);
    if (!index || !table_[*index].writable || std::isnan(value)) return false;
    // Out-of-range values are clamped and still accepted: 50 dB for a threshold limited to 20 is
    // stored as 20.
    values_[*index].store(clampValue(table_[*index], value), std::memory_order_relaxed);
    // Raised after the store, with release order, so a reader that acquires the new count also
    // sees the new value.
    changeCount_.fetch_add(1, std::memory_order_release);
    AUArrivalCount::noteArrival();
    return true;
}

std::optional<float> BuiltInEffect::parameter(uint32_t id) const noexcept {
    const auto index = indexOf(id);
    if (!index) return std::nullopt;
    return values_[*index].load(std::memory_order_relaxed);
}

// Reading clears both signals, so call it once per process; several changes since the last call
// give a single true.
bool BuiltInEffect::takeParameterChange() noexcept {
    const bool stepped = rampStepped_;
    rampStepped_ = false;
    const uint32_t count = changeCount_.load(std::memory_order_acquire);
    if (count == seenChangeCount_) return stepped;
    seenChangeCount_ = count;
    return true;
}

void BuiltInEffect::setParameterRamp(double seconds) noexcept {
    rampSeconds_.store(std::isfinite(seconds) && seconds > 0 ? seconds : 0, std::memory_order_relaxed);
}

bool BuiltInEffect::rampsInLogarithm(std::size_t index) const noexcept {
    // The logarithm needs a positive minimum. Equal steps are then equal ratios: halfway from 100
    // to 400 Hz is 200 Hz.
    return std::strcmp(table_[index].unit, "Hz") == 0 && table_[index].minValue > 0;
}

void BuiltInEffect::render(const float* const* input, float* const* output, uint32_t frameCount) noexcept {
    const double frames = std::round(parameterRamp() * sampleRate());
    // 0.02 s at 44100 Hz gives 882 frames. The upper bound keeps the cast within range, and the
    // channel limit protects the fixed pointer arrays below.
    const uint32_t rampFrames = frames >= 1 && frames < 1e9 && channels_ <= kMostRampedChannels ? uint32_t(frames) : 0;
    if (!startRamps(rampFrames)) {
        process(input, output, frameCount);
        return;
    }
    const float* in[kMostRampedChannels];
    float* out[kMostRampedChannels];
    bool running = true;
    for (uint32_t done = 0; done < frameCount;) {
        // Once the ramps have ended, the rest of the block in one go.
        const uint32_t step = running ? std::min(kRampStepFrames, frameCount - done) : frameCount - done;
        // Stepping comes first, so each slice is processed with the values the ramps reach at its
        // end.
        if (running) running = stepRamps(step);
        for (uint32_t c = 0; c < channels_; ++c) {
            in[c] = input[c] + done;
            out[c] = output[c] + done;
        }
        process(in, out, step);
        done += step;
    }
}

bool BuiltInEffect::startRamps(uint32_t rampFrames) noexcept {
    if (rampFrames == 0) {
        if (ramped_) rampStepped_ = true;  // the values as set, at once
        ramped_ = false;
        valuesAtOnce_ = false;
        return false;
    }
    // Values jump on the first ramped render, on request, or when the effect is at rest.
    const bool atOnce = !ramped_ || std::exchange(valuesAtOnce_, false) || isAtRest();
    bool running = false;
    for (std::size_t i = 0; i < table_.size(); ++i) {
        if (!table_[i].writable) continue;
        Ramp& ramp = ramps_[i];
        const float target = values_[i].load(std::memory_order_relaxed);
        const bool logarithmic = rampsInLogarithm(i);
        const double position = logarithmic ? std::log(double(target)) : double(target);
        if (atOnce || table_[i].motion == BuiltInParameter::Motion::steps) {
            if (!ramped_ || ramp.value != target || ramp.framesLeft > 0) rampStepped_ = true;
            ramp = Ramp{target, target, position, 0, 0};
            continue;
        }
        // A target that moves mid-ramp starts a full-length ramp from the current position, so the
        // value doesn't jump.
        if (target != ramp.target) {
            ramp.target = target;
            ramp.framesLeft = rampFrames;
            ramp.step = (position - ramp.position) / double(rampFrames);
        }
        running = running || ramp.framesLeft > 0;
    }
    ramped_ = true;
    return running;
}

bool BuiltInEffect::stepRamps(uint32_t frames) noexcept {
    bool running = false;
    for (std::size_t i = 0; i < table_.size(); ++i) {
        Ramp& ramp = ramps_[i];
        if (!table_[i].writable || ramp.framesLeft == 0) continue;
        const bool logarithmic = rampsInLogarithm(i);
        // The last step lands on the target itself, which drops the rounding error summed up in
        // position.
        if (ramp.framesLeft <= frames) {
            ramp.framesLeft = 0;
            ramp.value = ramp.target;
            ramp.position = logarithmic ? std::log(double(ramp.target)) : double(ramp.target);
        } else {
            ramp.framesLeft -= frames;
            ramp.position += ramp.step * double(frames);
            ramp.value = float(logarithmic ? std::exp(ramp.position) : ramp.position);
            running = true;
        }
        rampStepped_ = true;
    }
    return running;
}

void BuiltInEffect::reclampAll() noexcept {
    for (std::size_t i = 0; i < table_.size(); ++i) {
        // Read-only entries are meters, written by the effect itself.
        if (!table_[i].writable) continue;
        values_[i].store(clampValue(table_[i], values_[i].load(std::memory_order_relaxed)), std::memory_order_relaxed);
    }
}
