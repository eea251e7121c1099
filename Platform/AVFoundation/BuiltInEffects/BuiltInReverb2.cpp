/*
 * Sends each channel through a delay line with several taps, then feeds the summed taps of each
 * channel pair to a zitarev network. applySettings derives the tap times, tap gains, decay times
 * and mix from the parameters; allocate, reset and a parameter change in process all go through
 * it. The delay lines share one length and one write position, so they advance together, once per
 * sample frame.
 */
#include "BuiltInReverb2.h"

#include <algorithm>
#include <cmath>

namespace {

// Where the low band ends and the upper band begins.
constexpr float kCrossoverHz = 500;

}  // namespace

const std::array<BuiltInParameter, 7> BuiltInReverb2::kParameters{{
    {BuiltInReverb2::DryWetMix, "dry/wet mix", "%", 0.0f, 100.0f, 100.0f},
    {BuiltInReverb2::Gain, "gain", "dB", -20.0f, 20.0f, 0.0f},
    {BuiltInReverb2::MinDelayTime, "min delay time", "s", 0.0001f, 1.0f, 0.008f},
    {BuiltInReverb2::MaxDelayTime, "max delay time", "s", 0.0001f, 1.0f, 0.05f},
    {BuiltInReverb2::DecayTimeAt0Hz, "decay time at 0 Hz", "s", 0.001f, 20.0f, 1.0f},
    {BuiltInReverb2::DecayTimeAtNyquist, "decay time at Nyquist", "s", 0.001f, 20.0f, 0.5f},
    {BuiltInReverb2::RandomizeReflections, "randomize reflections", "", 1.0f, 1000.0f, 1.0f, true,
     BuiltInParameter::Motion::steps},
}};

BuiltInReverb2::BuiltInReverb2() : BuiltInEffect(kParameters) {}

BuiltInReverb2::~BuiltInReverb2() { release(); }

void BuiltInReverb2::release() noexcept {
    for (auto*& n : networks_) sp_zitarev_destroy(&n);
    networks_.clear();
    if (sp_) sp_destroy(&sp_);
}

void BuiltInReverb2::allocate() {
    // Frees the networks and context of an earlier allocation, so this can run again after a
    // change of rate or channel count.
    release();
    sp_create(&sp_);
    sp_->sr = int(std::lround(sampleRate()));
    networks_.assign((channelCount() + 1) / 2, nullptr);
    for (auto*& n : networks_) {
        sp_zitarev_create(&n);
        sp_zitarev_init(sp_, n);
    }
    // The longest reflection is the largest maximum delay (1 s), plus a guard sample.
    early_.assign(channelCount(), std::vector<float>(std::size_t(std::ceil(sampleRate())) + 2, 0.0f));
    write_ = 0;
    applySettings();
}

void BuiltInReverb2::applySettings() noexcept {
    const double rate = sampleRate();
    const double a = value(kMin), b = value(kMax);
    const double first = std::min(a, b), last = std::max(a, b);
    // The count is truncated and capped: a setting of 1000 gives 64 taps.
    taps_ = std::clamp<std::size_t>(std::size_t(value(kReflections)), 1, kMaximumTaps);
    // Fixed pseudo-random spread between the two delays: the same reflections at every setting of the count.
    uint32_t seed = 22222;
    float total = 0;
    for (std::size_t k = 0; k < taps_; ++k) {
        // The unsigned multiplication wraps at 32 bits by design. The upper 24 bits then give a
        // position from 0 to just under 1, while the first tap stays at the shorter delay.
        seed = seed * 1664525u + 1013904223u;
        const double position = k == 0 ? 0.0 : double(seed >> 8) / double(1u << 24);
        const double seconds = first + (last - first) * position;
        // 0.008 s at 44100 Hz is 352.8, so 353 samples. A delay equal to the line's length would
        // wrap round to the sample just written, hence the limit of one less.
        tapDelay_[k] = std::clamp<std::size_t>(std::size_t(std::lround(seconds * rate)), 1, early_.empty() ? 1 : early_[0].size() - 1);
        // Later taps are quieter: the gain falls from 1 at the first delay towards exp(-3), about
        // 0.05, at the last.
        tapGain_[k] = float(std::exp(-3.0 * position));
        total += tapGain_[k] * tapGain_[k];
    }
    // Scales the squared gains to a sum of 1, so adding taps makes the onset denser without
    // raising its energy. A single tap gets gain 1.
    for (std::size_t k = 0; k < taps_; ++k) tapGain_[k] /= std::sqrt(total);
    // The taps already supply the delay before the reverb, so the network's own is zero. Damping
    // at 0.49 of the rate lets the upper decay time hold over nearly the whole band.
    for (auto* n : networks_) {
        *n->in_delay = 0;
        *n->lf_x = kCrossoverHz;
        *n->rt60_low = value(kDecayLow);
        *n->rt60_mid = value(kDecayHigh);
        *n->hf_damping = float(rate * 0.49);
        *n->mix = 1;
        *n->level = 0;
    }
    wet_ = value(kMix) / 100.0f;
    gain_ = std::pow(10.0f, value(kGain) / 20.0f);
}

void BuiltInReverb2::reset() noexcept {
    for (auto* n : networks_) sp_zitarev_init(sp_, n);
    for (auto& line : early_) std::fill(line.begin(), line.end(), 0.0f);
    write_ = 0;
    applySettings();
}

void BuiltInReverb2::process(const float* const* input, float* const* output, uint32_t frameCount) noexcept {
    if (networks_.empty()) return;
    if (takeParameterChange()) applySettings();
    const std::size_t length = early_[0].size();
    // The dry share comes from wet_ alone, so the gain leaves it unchanged: a 50 % mix at 20 dB
    // gives wet = 5 and dry = 0.5.
    const float wet = wet_ * gain_, dry = 1 - wet_;
    const std::size_t channels = channelCount();
    for (uint32_t i = 0; i < frameCount; ++i) {
        for (std::size_t pair = 0; pair < networks_.size(); ++pair) {
            const std::size_t left = 2 * pair, right = left + 1 < channels ? left + 1 : left;
            float reflections[2] = {0, 0};
            const std::size_t sides[2] = {left, right};
            for (int s = 0; s < (right != left ? 2 : 1); ++s) {
                auto& line = early_[sides[s]];
                line[write_] = input[sides[s]][i];
                // Adding the length first keeps the unsigned index from going below zero: write
                // position 0, delay 353 and length 44102 read index 43749.
                for (std::size_t k = 0; k < taps_; ++k)
                    reflections[s] += tapGain_[k] * line[(write_ + length - tapDelay_[k]) % length];
            }
            if (right == left) reflections[1] = reflections[0];
            // Both dry samples are read before the outputs are written, which keeps in-place
            // processing correct.
            const float dryL = input[left][i], dryR = input[right][i];
            float outL = 0, outR = 0;
            sp_zitarev_compute(sp_, networks_[pair], &reflections[0], &reflections[1], &outL, &outR);
            output[left][i] = dry * dryL + wet * outL;
            if (right != left) output[right][i] = dry * dryR + wet * outR;
        }
        // Moves on only after every channel has stored its sample at this position.
        write_ = write_ + 1 == length ? 0 : write_ + 1;
    }
}
