#pragma once

#include "AUParameterNode.h"

#include <atomic>
#include <optional>

enum AudioUnitParameterUnit : uint32_t {
    kAudioUnitParameterUnit_Generic = 0,
    kAudioUnitParameterUnit_Indexed = 1,
    kAudioUnitParameterUnit_Boolean = 2,
    kAudioUnitParameterUnit_Percent = 3,
    kAudioUnitParameterUnit_Seconds = 4,
    kAudioUnitParameterUnit_SampleFrames = 5,
    kAudioUnitParameterUnit_Phase = 6,
    kAudioUnitParameterUnit_Rate = 7,
    kAudioUnitParameterUnit_Hertz = 8,
    kAudioUnitParameterUnit_Cents = 9,
    kAudioUnitParameterUnit_RelativeSemiTones = 10,
    kAudioUnitParameterUnit_MIDINoteNumber = 11,
    kAudioUnitParameterUnit_MIDIController = 12,
    kAudioUnitParameterUnit_Decibels = 13,
    kAudioUnitParameterUnit_LinearGain = 14,
    kAudioUnitParameterUnit_Degrees = 15,
    kAudioUnitParameterUnit_Meters = 24,
    kAudioUnitParameterUnit_Ratio = 25,
    kAudioUnitParameterUnit_CustomUnit = 26,
};

using AudioUnitParameterOptions = uint32_t;
enum : uint32_t {
    kAudioUnitParameterFlag_CanRamp = 1u << 25,
    kAudioUnitParameterFlag_IsReadable = 1u << 30,
    kAudioUnitParameterFlag_IsWritable = 1u << 31,
};

using AUParameterObserverToken = void*;

// One parameter of a unit. Its value lives with the implementor when the tree has a value provider
// (reads ask it); otherwise the parameter keeps the last value set. Bounds are informational, never enforced.
class AUParameter : public AUParameterNode {
public:
    AUParameter(std::string identifier, std::string name, AUParameterAddress address, AUValue min, AUValue max,
                AudioUnitParameterUnit unit, std::optional<std::string> unitName, AudioUnitParameterOptions flags,
                std::optional<std::vector<std::string>> valueStrings,
                std::optional<std::vector<AUParameterAddress>> dependentParameters);

    AUParameterAddress address() const { return address_; }
    AUValue minValue() const { return min_; }
    AUValue maxValue() const { return max_; }
    AudioUnitParameterUnit unit() const { return unit_; }
    const std::optional<std::string>& unitName() const { return unitName_; }
    AudioUnitParameterOptions flags() const { return flags_; }
    const std::optional<std::vector<std::string>>& valueStrings() const { return valueStrings_; }
    const std::optional<std::vector<AUParameterAddress>>& dependentParameters() const { return dependents_; }

    // Reading asks the implementor's value provider when there is one.
    AUValue value() const;
    // Stores the value and tells the implementor's value observer, on the calling thread.
    void setValue(AUValue value);
    // As setValue; the originator token is accepted for source compatibility.
    void setValue(AUValue value, AUParameterObserverToken originator);
    // The value last set, without asking the implementor. Any thread.
    AUValue storedValue() const { return value_.load(std::memory_order_relaxed); }

    // For a unit that hands each change on to its render thread through a queue: a change the queue could not
    // take is marked (after its value is stored), and the render thread takes the mark, then the stored value.
    void markChangeLost() { changeLost_.store(true, std::memory_order_release); }
    bool takeLostChange() {
        return changeLost_.load(std::memory_order_relaxed) && changeLost_.exchange(false, std::memory_order_acq_rel);
    }

    // The implementor's text for the value (the current value when none is given); without a callback,
    // the value string of an indexed parameter or the value with two decimals.
    std::string stringFromValue(const AUValue* value = nullptr);

private:
    AUParameterAddress address_;
    AUValue min_, max_;
    AudioUnitParameterUnit unit_;
    std::optional<std::string> unitName_;
    AudioUnitParameterOptions flags_;
    std::optional<std::vector<std::string>> valueStrings_;
    std::optional<std::vector<AUParameterAddress>> dependents_;
    std::atomic<AUValue> value_{0};
    std::atomic<bool> changeLost_{false};
};
