/*
 * Follows the level of a signal with a one-pole smoother that rises and falls at different speeds.
 * init clears the envelope and derives both coefficients; the duration setters derive only their
 * own and leave the envelope alone, so they can be called while audio runs through detect.
 */
#include "CEnvelopeDetector.h"

#include <cmath>

namespace {

// The time constants of the coefficient: the analog one reaches 1 - e^-0.435 (about 35 %) in the given time,
// the digital one 1 - e^-2 (about 86 %).
constexpr float kAnalogTimeConstant = -0.43533394f;
constexpr float kDigitalTimeConstant = -2.0f;
constexpr double kSmallestNormal = 1.175494351e-38;
constexpr float kFloorDb = -96.0f;

}  // namespace

CEnvelopeDetector::CEnvelopeDetector(double sampleRate) : sampleRate_(float(sampleRate)) {}

void CEnvelopeDetector::init(float sampleRate, float attackMilliseconds, float releaseMilliseconds,
                             bool analogTimeConstant, uint32_t detectMode, bool logDetector) {
    sampleRate_ = sampleRate;
    attackTime_ = attackMilliseconds;
    releaseTime_ = releaseMilliseconds;
    analogTimeConstant_ = analogTimeConstant;
    detectMode_ = detectMode;
    logDetector_ = logDetector;
    envelope_ = 0;
    attackCoefficient_ = coefficient(attackTime_);
    releaseCoefficient_ = coefficient(releaseTime_);
}

float CEnvelopeDetector::coefficient(float milliseconds) const {
    const float timeConstant = analogTimeConstant_ ? kAnalogTimeConstant : kDigitalTimeConstant;
    // With the digital constant, 10 ms at 44100 Hz spans 441 samples and gives exp(-2/441), about
    // 0.9955. A time of 0 gives a coefficient of 0, which makes the envelope jump straight to the
    // input level.
    return std::exp(timeConstant / (sampleRate_ * milliseconds * 0.001f));
}

void CEnvelopeDetector::setAttackDuration(float milliseconds) {
    attackTime_ = milliseconds;
    attackCoefficient_ = coefficient(milliseconds);
}

void CEnvelopeDetector::setReleaseDuration(float milliseconds) {
    releaseTime_ = milliseconds;
    releaseCoefficient_ = coefficient(milliseconds);
}

float CEnvelopeDetector::detect(float sample) {
    float value;
    switch (detectMode_) {
    case meanSquare:
        value = sample * sample;
        break;
    case rms:
        // For a single sample the root of the square amounts to its magnitude; the averaging is
        // left to the smoother below.
        value = std::fabs(std::sqrt(sample * sample));
        break;
    default:
        value = std::fabs(sample);
        break;
    }
    const float coefficient = value > envelope_ ? attackCoefficient_ : releaseCoefficient_;
    // With an envelope of 0.2, a value of 1 and a coefficient of 0.9, the new envelope is 0.9 *
    // -0.8 + 1 = 0.28.
    float envelope = coefficient * (envelope_ - value) + value;
    if (double(envelope) > 0.0 && double(envelope) < kSmallestNormal) envelope = 0;
    if (double(envelope) < 0.0 && double(envelope) > -kSmallestNormal) envelope = 0;
    // fmin returns its other operand for a NaN, so a NaN becomes 1 here instead of staying in the
    // state.
    envelope = std::fmin(envelope, 1.0f);
    envelope = std::fmax(envelope, 0.0f);
    envelope_ = envelope;
    if (!logDetector_) return envelope_;
    // The logarithm of zero would be minus infinity.
    if (envelope_ <= 0) return kFloorDb;
    return 20.0f * std::log10(envelope_);
}
