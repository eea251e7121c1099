#pragma once

#include <cstdint>

// Envelope follower of a compressor's side chain: a one-pole smoother with separate attack and release
// coefficients over the rectified input, in single precision, reported linearly or in dB (floor -96 dB).
// Times are in milliseconds.
class CEnvelopeDetector {
public:
    enum DetectMode : uint32_t { peak = 0, meanSquare = 1, rms = 2 };

    explicit CEnvelopeDetector(double sampleRate = 44100);

    void init(float sampleRate, float attackMilliseconds, float releaseMilliseconds, bool analogTimeConstant,
              uint32_t detectMode, bool logDetector);
    void setAttackDuration(float milliseconds);
    void setReleaseDuration(float milliseconds);
    // One step of the follower; its state stays within 0 ... 1.
    float detect(float sample);

    float attackCoefficient() const { return attackCoefficient_; }
    float releaseCoefficient() const { return releaseCoefficient_; }
    float envelope() const { return envelope_; }

private:
    float coefficient(float milliseconds) const;

    float attackCoefficient_ = 0;
    float releaseCoefficient_ = 0;
    float attackTime_ = 0;
    float releaseTime_ = 0;
    float sampleRate_ = 0;
    float envelope_ = 0;
    uint32_t detectMode_ = 0;
    bool analogTimeConstant_ = false;
    bool logDetector_ = false;
};
