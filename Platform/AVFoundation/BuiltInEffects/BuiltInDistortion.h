#pragma once

#include "BuiltInEffect.h"
#include "ZeroedFloats.h"

#include <array>
#include <vector>

// The platform's distortion unit: five stages in series, each crossfaded with its own input by its mix, then a
// final crossfade between the unit's input and the processed signal.
//
// 1. Delay: a comb filter. Echoes come every `Delay` milliseconds, each `Decay` decibels below the one before.
// 2. Decimation: a sample-and-hold that keeps each sample for 1 + 4 × `Decimation` (%) samples (a rate
//    reduction by that factor), with `Rounding` quantising the held value to 4 + 2^(10 × (1 - rounding)) bits
//    (70 % → 12 bits, 80 % → 8, 90 % → 6, 100 % → 5; below about 55 % finer than a float resolves: off).
// 3. Polynomial: linear × x + squared × x² + cubic × x³, the three terms in percent of unity.
// 4. Ring modulation: the signal times a modulator of two sines, crossfaded from frequency 1 (balance 0 %)
//    to frequency 2 (balance 100 %). While its mix is 0 the sines stand still (nobody hears them).
// 5. Soft clip, always in the path: a drive of `SoftClipGain` dB into a smooth limiter with unity small-signal
//    gain and the drive undone after it: linear below half of 1 / drive, never above 1 / drive.
class BuiltInDistortion final : public BuiltInEffect {
public:
    enum ParameterID : uint32_t {
        Delay = 0,            // ms, 0.1 ... 500, default 0.1
        Decay = 1,            // dB per echo, 0.1 ... 50, default 1
        DelayMix = 2,         // %, 0 ... 100, default 50
        Decimation = 3,       // %, 0 ... 100, default 50
        Rounding = 4,         // %, 0 ... 100, default 0
        DecimationMix = 5,    // %, 0 ... 100, default 50
        LinearTerm = 6,       // %, 0 ... 100, default 50
        SquaredTerm = 7,      // %, 0 ... 100, default 50
        CubicTerm = 8,        // %, 0 ... 100, default 50
        PolynomialMix = 9,    // %, 0 ... 100, default 50
        RingModFreq1 = 10,    // Hz, 0.5 ... 8000, default 100
        RingModFreq2 = 11,    // Hz, 0.5 ... 8000, default 100
        RingModBalance = 12,  // %, 0 ... 100, default 50
        RingModMix = 13,      // %, 0 ... 100, default 0
        SoftClipGain = 14,    // dB, -80 ... 20, default -6
        FinalMix = 15,        // %, 0 ... 100, default 50
    };

    static constexpr double kMaximumDelayMilliseconds = 500.0;

    BuiltInDistortion();

    void reset() noexcept override;
    void process(const float* const* input, float* const* output, uint32_t frameCount) noexcept override;
    // At rest: nothing in the delay line and nothing held. The decimation clock runs on, and the ring modulator
    // while its mix is above 0.
    bool isAtRest() const noexcept override;
    bool runsInSilence() const noexcept override { return true; }  // the hold clock and the ring modulator
    void passSilence(uint32_t frameCount) noexcept override;

    // Hold length in samples and bit depth of the rounding for a percentage, as the decimation stage uses them.
    static double holdLength(float decimationPercent) noexcept;
    static double roundingBits(float roundingPercent) noexcept;
    // The soft clipper for a drive given as linear gain.
    static float softClip(float x, float drive) noexcept;

protected:
    void allocate() override;

private:
    static const std::array<BuiltInParameter, 16> kParameters;

    struct Channel {
        ZeroedFloats line;  // pages never written stay out of memory
        float held = 0;
    };
    // Everything the stages need, derived from the parameters at the start of a block.
    struct Settings {
        double delaySamples = 1;
        float echoGain = 0;
        float delayMix = 0;
        double holdIncrement = 1;
        float roundingStep = 0;  // 0: no rounding
        float decimationMix = 0;
        float linear = 0, squared = 0, cubic = 0, polynomialMix = 0;
        double ringCos1 = 1, ringSin1 = 0, ringCos2 = 1, ringSin2 = 0;  // rotation per sample
        float ringBalance = 0, ringMix = 0;
        float drive = 1, inverseDrive = 1;
        float finalMix = 0;
    };

    void updateSettings() noexcept;
    // The clocks at the end of a block: the ring modulator's sines renormalised when they turned.
    void storeClocks(double holdPhase, bool ringTurned, double c1, double s1, double c2, double s2) noexcept;

    Settings settings_;
    std::vector<Channel> channels_;
    std::size_t writeIndex_ = 0;
    std::size_t silentWrites_ = 0;  // frames in a row that wrote exact zeros into every channel's line
    bool linesWritten_ = false;     // whether the lines may hold anything since they were last cleared
    double holdPhase_ = 1;  // a full phase takes a new sample at once
    // The ring modulator's two sines as rotating unit vectors (cos, sin), renormalised after every block they turn.
    double ring1Cos_ = 1, ring1Sin_ = 0, ring2Cos_ = 1, ring2Sin_ = 0;
};
