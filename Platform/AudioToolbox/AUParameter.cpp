/*
 * Keeps one parameter's value and routes reads, writes and text through the callbacks in force for
 * it. A write reaches the atomic store first, then the observer, then the arrival count. A read
 * asks the provider when there is one and leaves the store alone, so value() and storedValue() can
 * differ.
 */
#include "AUParameter.h"

#include "AUArrivalCount.h"

#include <cmath>
#include <cstdio>

AUParameter::AUParameter(std::string identifier, std::string name, AUParameterAddress address, AUValue min,
                         AUValue max, AudioUnitParameterUnit unit, std::optional<std::string> unitName,
                         AudioUnitParameterOptions flags, std::optional<std::vector<std::string>> valueStrings,
                         std::optional<std::vector<AUParameterAddress>> dependentParameters)
    : AUParameterNode(std::move(identifier), std::move(name)), address_(address), min_(min), max_(max), unit_(unit),
      unitName_(std::move(unitName)), flags_(flags), valueStrings_(std::move(valueStrings)),
      dependents_(std::move(dependentParameters)), value_(min) {}

AUValue AUParameter::value() const {
    if (auto* provider = resolvedProvider()) return (*provider)(const_cast<AUParameter*>(this));
    return value_.load(std::memory_order_relaxed);
}

void AUParameter::setValue(AUValue value) {
    // Stored before the observer runs, so an observer that reads storedValue() finds the new
    // value.
    value_.store(value, std::memory_order_relaxed);
    if (auto* observer = resolvedObserver()) (*observer)(this, value);
    // Whatever the observer did with the value (a ramp target, a flag of its own), a resting graph asks again.
    AUArrivalCount::noteArrival();
}

void AUParameter::setValue(AUValue value, AUParameterObserverToken) { setValue(value); }

std::string AUParameter::stringFromValue(const AUValue* value) {
    if (auto* callback = resolvedStringFromValue()) return (*callback)(this, value);
    AUValue v = value ? *value : this->value();
    if (valueStrings_ && std::isfinite(v)) {
        // Strings are counted from the minimum: with min 1, a value of 2.6 rounds 1.6 to index 2,
        // the third string. An index outside the list falls through to the number format.
        auto index = long(std::lround(v - min_));
        if (index >= 0 && std::size_t(index) < valueStrings_->size()) return (*valueStrings_)[std::size_t(index)];
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", double(v));
    return text;
}
