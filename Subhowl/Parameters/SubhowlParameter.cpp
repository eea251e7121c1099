/*
 * Joins a BaseParameter to its Audio Unit parameter and its MIDI-learn controllers. The
 * controllers are kept twice: as a list under a mutex, in learn order, and as atomic bits that
 * isBoundToController() reads without locking. makeParameter() replaces the parameter object, so a
 * pointer copied from param() earlier still refers to the previous one.
 */
#include "SubhowlParameter.h"

#include "AUParameterTree.h"

#include <algorithm>
#include <cmath>

SubhowlParameter::SubhowlParameter(BaseParameter baseParameter)
    : baseParameter_(baseParameter),
      param_(AUParameterTree::createParameter("", "", AUParameterAddress(baseParameter.rawValue()), 0, 1,
                                              kAudioUnitParameterUnit_Generic, std::nullopt, 0)) {}

void SubhowlParameter::makeParameter(float value) {
    const bool isWaveform = baseParameter_ == BaseParameter::waveform;
    param_ = AUParameterTree::createParameter(
        baseParameter_.fullIdentifier(), displayName(), AUParameterAddress(baseParameter_.rawValue()), 0.0f,
        isWaveform ? 127.0f : 1.0f, isWaveform ? kAudioUnitParameterUnit_Indexed : kAudioUnitParameterUnit_Generic,
        std::nullopt, defaultParameterFlags);
    param_->setValue(value);
}

std::vector<std::uint8_t> SubhowlParameter::midiControllers() const {
    std::lock_guard lock(midiControllersMutex_);
    return midiControllers_;
}

void SubhowlParameter::setMidiControllers(std::vector<std::uint8_t> value) {
    // Controller 74 becomes bit 10 of word 1.
    std::array<std::uint64_t, 2> bits{};
    for (auto controller : value)
        if (controller < 128) bits[controller >> 6] |= std::uint64_t(1) << (controller & 63);
    std::lock_guard lock(midiControllersMutex_);
    midiControllers_ = std::move(value);
    // Stored under the lock, so two concurrent calls cannot leave one's list with the other's
    // bits. A reader needs a single word, so relaxed order is enough.
    for (std::size_t word = 0; word < bits.size(); ++word)
        boundControllers_[word].store(bits[word], std::memory_order_relaxed);
}

float SubhowlParameter::playingValue(float otherwise) const {
    const float value = param_->storedValue();
    // Infinities also give the fallback; they are not clamped.
    return std::isfinite(value) ? std::clamp(value, param_->minValue(), param_->maxValue()) : otherwise;
}
