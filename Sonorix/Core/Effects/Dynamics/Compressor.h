#pragma once

#include "CDelay.h"
#include "CEnvelopeDetector.h"

#include <cstdint>

// Feed-forward compressor with a 1 dB soft knee: an envelope detector (RMS mode, in dB) sets the gain of the
// same sample it measures (no look-ahead: the delay is held at 0 ms). Threshold in dB (0 = full scale), times
// in milliseconds, ratio 1 = no compression.
class Compressor {
public:
    Compressor(float threshold, float ratio, float attackMilliseconds, float releaseMilliseconds, int32_t sampleRate);

    void setParameters(float threshold, float ratio, float attackMilliseconds, float releaseMilliseconds);
    float Process(float sample, bool limit, float inputGain);
    // The linear gain for a detector level d (dB): slope 1 - 1/ratio (1 when limiting) below the threshold's
    // excess, eased over the knee by a two-point Lagrange interpolation; never above 1.
    static float calcCompressorGain(float detectorDb, float threshold, float ratio, float kneeWidth, bool limit);

    float lastGain() const { return lastGain_; }
    const CEnvelopeDetector& detector() const { return detector_; }

private:
    CEnvelopeDetector detector_;
    CDelay delay_;
    float threshold_ = 0;
    float ratio_ = 1;
    float lastGain_ = 0;
};
