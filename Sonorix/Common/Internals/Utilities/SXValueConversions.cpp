/*
 * Maps values between a range and 0 ... 1, converts between MIDI notes and frequencies, and draws
 * random numbers. The range and in-place forms delegate to the four-argument functions, whose
 * taper branches and zero substitution must stay matched, or one direction no longer undoes the
 * other.
 */
#include "SXValueConversions.h"

#include <cmath>
#include <random>

namespace {

constexpr double kSmallestLogValue = 1e-11;
constexpr double kEmptyRangeWidth = 1e-5;

double forLogarithm(double value) { return value == 0 ? kSmallestLogValue : value; }

}  // namespace

double normalized(double value, double minimum, double maximum, double taper) {
    // An empty range has no position inside it; 0 rather than a division by zero.
    if (maximum - minimum < kEmptyRangeWidth) return 0;
    // With taper 2, 25 in 0 ... 100 gives 0.25^(1/2) = 0.5, and denormalized leads back with 100 x
    // 0.5^2 = 25. Nothing is clamped: a value below the minimum makes the base negative, and a
    // fractional exponent then gives NaN.
    if (taper > 0) return std::pow((value - minimum) / (maximum - minimum), 1.0 / taper);
    const double low = forLogarithm(minimum), high = forLogarithm(maximum);
    // 200 in 20 ... 2000 gives log(10) / log(100) = 0.5. Value and bounds must share a sign, since
    // the logarithm of a negative ratio is NaN.
    return std::log(forLogarithm(value) / low) / std::log(high / low);
}

double denormalized(double value, double minimum, double maximum, double taper) {
    if (maximum - minimum < kEmptyRangeWidth) return minimum;
    if (taper > 0) return minimum + (maximum - minimum) * std::pow(value, taper);
    const double low = forLogarithm(minimum), high = forLogarithm(maximum);
    // The inverse of the logarithmic branch: 0.5 in 20 ... 2000 gives 20 x 100^0.5 = 200.
    return low * std::pow(high / low, value);
}

double normalized(double value, ClosedRange<double> range, double taper) {
    return normalized(value, range.lowerBound, range.upperBound, taper);
}

double denormalized(double value, ClosedRange<double> range, double taper) {
    return denormalized(value, range.lowerBound, range.upperBound, taper);
}

void normalize(double& value, double minimum, double maximum, double taper) {
    value = normalized(value, minimum, maximum, taper);
}

void denormalize(double& value, double minimum, double maximum, double taper) {
    value = denormalized(value, minimum, maximum, taper);
}

double midiNoteToFrequency(double note, double referenceFrequency) {
    return referenceFrequency * std::pow(2.0, (note - 69.0) / 12.0);
}

double frequencyToMIDINote(double frequency, double referenceFrequency) {
    return 12.0 * std::log2(frequency / referenceFrequency) + 69.0;
}

double random(double minimum, double maximum) {
    // Each thread seeds its own generator once, so concurrent callers share no state and need no
    // lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<uint32_t> draw(0, 999999);
    return minimum + (maximum - minimum) * (double(draw(generator)) / 1000000.0);
}

double random(ClosedRange<double> range) { return random(range.lowerBound, range.upperBound); }
