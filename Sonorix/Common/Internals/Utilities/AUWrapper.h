#pragma once

#include "AVAudioUnit.h"

#include <memory>

// Parameter access to one platform audio unit: each write sets the parameter in the global scope, element 0,
// with no buffer offset; the unit's answer is ignored.
class AUWrapper {
public:
    AUWrapper() = default;
    explicit AUWrapper(std::shared_ptr<AVAudioUnit> unit) : unit_(std::move(unit)) {}

    void setParameter(AudioUnitParameterID parameter, double value) const;
    // The unit's own value (clamped by the unit); 0 without a unit.
    float parameter(AudioUnitParameterID parameter) const;

    const std::shared_ptr<AVAudioUnit>& unit() const { return unit_; }

private:
    std::shared_ptr<AVAudioUnit> unit_;
};
