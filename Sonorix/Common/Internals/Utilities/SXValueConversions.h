#pragma once

#include "AVAudioSessionTypes.h"
#include "CGGeometry.h"
#include "ClosedRange.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Value tapers between a range and 0 ... 1. A taper above 0 is a power curve (1 is linear); a taper of 0 or
// below maps logarithmically, with a bound or value of 0 taken as 1e-11 so that logarithms stay finite. The
// two directions are inverse to each other. The minimum must not exceed the maximum.
double normalized(double value, ClosedRange<double> range, double taper);
double denormalized(double value, ClosedRange<double> range, double taper);
double normalized(double value, double minimum, double maximum, double taper);
double denormalized(double value, double minimum, double maximum, double taper);
// In place.
void normalize(double& value, double minimum, double maximum, double taper);
void denormalize(double& value, double minimum, double maximum, double taper);

// reference × 2^((note − 69) / 12); callers pass 440 as the reference of note 69.
double midiNoteToFrequency(double note, double referenceFrequency);
// 12 × log2(frequency / reference) + 69.
double frequencyToMIDINote(double frequency, double referenceFrequency);

// minimum + (maximum − minimum) × u, u a uniform integer 0 ... 999999 over 1000000: never the maximum itself.
double random(double minimum, double maximum);
double random(ClosedRange<double> range);

// A collection of count zeros.
template <typename Collection>
Collection zeros(std::size_t count) {
    return Collection(count, typename Collection::value_type(0));
}

// The number types that take part in the operations layer's arithmetic, each read as a double.
template <typename T>
concept Numeric = std::is_arithmetic_v<T>;
template <Numeric T>
constexpr double numericValue(T value) {
    return double(value);
}

// Collections and option sets that can be empty.
template <typename T>
bool isNotEmpty(const T& collection) {
    return !collection.empty();
}
inline bool isEmpty(AVAudioSessionCategoryOptions options) { return options.rawValue == 0; }
inline bool isNotEmpty(AVAudioSessionCategoryOptions options) { return !isEmpty(options); }

// A rectangle at the origin.
constexpr CGRect CGRectWithSize(CGSize size) { return CGRect(CGPoint{0, 0}, size); }
constexpr CGRect CGRectWithSize(CGFloat width, CGFloat height) { return CGRect(0, 0, width, height); }
