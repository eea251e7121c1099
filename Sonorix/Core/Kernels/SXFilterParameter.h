#pragma once

#include "AUParameter.h"
#include "ClosedRange.h"

// One parameter of a filter member, as its unit publishes it and its kernel clamps it: identifier, display name,
// unit, the range its values are clamped to, and its default.
struct SXFilterParameter {
    const char* identifier;
    const char* displayName;
    AudioUnitParameterUnit unit;
    double lower;
    double upper;
    double defaultValue;

    constexpr ClosedRange<double> range() const { return {lower, upper}; }
};
