#include "BuiltInEffect.h"

#include "AUArrivalCount.h"

#include <algorithm>
#include <cmath>

BuiltInEffect::BuiltInEffect(std::span<const BuiltInParameter> table)
    : table_(table), values_(std::make_unique<std::atomic<float>[]>(table.size())) {
    for (std::size_t i = 0; i < table_.size(); ++i) values_[i].store(table_[i].defaultValue);
}

void BuiltInEffect::prepare(double sampleRate, uint32_t maxFrames, uint32_t channels) {
    sampleRate_.store((std::isfinite(sampleRate) && sampleRate > 0) ? sampleRate : 44100.0, std::memory_order_relaxed);
    maxFrames_ = maxFrames;
    channels_ = channels;
    reclampAll();
    allocate();
    changeCount_.fetch_add(1, std::memory_order_relaxed);
}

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
    values_[*index].store(clampValue(table_[*index], value), std::memory_order_relaxed);
    changeCount_.fetch_add(1, std::memory_order_release);
    AUArrivalCount::noteArrival();
    return true;
}

std::optional<float> BuiltInEffect::parameter(uint32_t id) const noexcept {
    const auto index = indexOf(id);
    if (!index) return std::nullopt;
    return values_[*index].load(std::memory_order_relaxed);
}

bool BuiltInEffect::takeParameterChange() noexcept {
    const uint32_t count = changeCount_.load(std::memory_order_acquire);
    if (count == seenChangeCount_) return false;
    seenChangeCount_ = count;
    return true;
}

void BuiltInEffect::reclampAll() noexcept {
    for (std::size_t i = 0; i < table_.size(); ++i) {
        if (!table_[i].writable) continue;
        values_[i].store(clampValue(table_[i], values_[i].load(std::memory_order_relaxed)), std::memory_order_relaxed);
    }
}
