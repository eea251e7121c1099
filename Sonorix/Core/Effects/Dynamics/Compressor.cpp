/*
 * Measures each sample's level in dB, turns it into a linear gain and applies that to the delay
 * line's output. The input gain raises only the measured level, not the audio itself. New
 * parameters leave the detector's envelope intact, so they can change at every sample.
 */
#include "Compressor.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kKneeWidthDb = 1.0f;

}  // namespace

Compressor::Compressor(float threshold, float ratio, float attackMilliseconds, float releaseMilliseconds,
                       int32_t sampleRate)
    : detector_(double(sampleRate)), threshold_(threshold), ratio_(ratio) {
    detector_.init(float(sampleRate), attackMilliseconds, releaseMilliseconds, false, CEnvelopeDetector::rms, true);
    delay_.init(sampleRate);  // one second
    delay_.setDelay_mSec(0);
    delay_.resetDelay();
}

void Compressor::setParameters(float threshold, float ratio, float attackMilliseconds, float releaseMilliseconds) {
    threshold_ = threshold;
    ratio_ = ratio;
    detector_.setAttackDuration(attackMilliseconds);
    detector_.setReleaseDuration(releaseMilliseconds);
}

float Compressor::calcCompressorGain(float detectorDb, float threshold, float ratio, float kneeWidth, bool limit) {
    float slope = limit ? 1.0f : 1.0f - 1.0f / ratio;
    const double d = detectorDb, t = threshold, w = kneeWidth;
    // For a threshold of -20 dB, a ratio of 4 and a 1 dB knee, the full slope is 0.75. At -19.75
    // dB three quarters of the knee are passed, so the slope is 0.5625 and the gain about -0.14
    // dB.
    if (kneeWidth > 0 && d > t - w / 2.0 && d < t + w / 2.0) {
        const double x0 = t - w / 2.0, y0 = 0.0;
        const double x1 = std::min(0.0, t + w / 2.0), y1 = slope;
        slope = float(y0 * (d - x1) / (x0 - x1) + y1 * (d - x0) / (x1 - x0));
    }
    // Above the knee, the same settings at -8 dB give 0.75 * -12 = -9 dB, a factor of about 0.35.
    // Below the threshold the product turns positive and is cut to 0 dB.
    float gainDb = slope * (threshold - detectorDb);
    if (gainDb > 0) gainDb = 0;
    return std::pow(10.0f, gainDb / 20.0f);
}

float Compressor::Process(float sample, bool limit, float inputGain) {
    const float detectorDb = detector_.detect(sample * inputGain);
    const float gain = calcCompressorGain(detectorDb, threshold_, ratio_, kKneeWidthDb, limit);
    lastGain_ = gain;
    float delayed = 0;
    delay_.processAudio(&sample, &delayed);
    return gain * delayed;
}
