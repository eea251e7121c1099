#include "BuiltInDistortion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Rounding finer than this many bits is below a float's resolution for full-scale audio: the stage is off.
constexpr double kFinestRoundingBits = 24.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Frames whose clocks are worked out ahead of the channels' passes (the scratch lives on the stack).
constexpr uint32_t kClockRun = 64;

}  // namespace

const std::array<BuiltInParameter, 16> BuiltInDistortion::kParameters{{
    {BuiltInDistortion::Delay, "delay", "ms", 0.1f, 500.0f, 0.1f},
    {BuiltInDistortion::Decay, "decay", "dB", 0.1f, 50.0f, 1.0f},
    {BuiltInDistortion::DelayMix, "delay mix", "%", 0.0f, 100.0f, 50.0f},
    {BuiltInDistortion::Decimation, "decimation", "%", 0.0f, 100.0f, 50.0f},
    {BuiltInDistortion::Rounding, "rounding", "%", 0.0f, 100.0f, 0.0f},
    {BuiltInDistortion::DecimationMix, "decimation mix", "%", 0.0f, 100.0f, 50.0f},
    {BuiltInDistortion::LinearTerm, "linear term", "%", 0.0f, 100.0f, 50.0f},
    {BuiltInDistortion::SquaredTerm, "squared term", "%", 0.0f, 100.0f, 50.0f},
    {BuiltInDistortion::CubicTerm, "cubic term", "%", 0.0f, 100.0f, 50.0f},
    {BuiltInDistortion::PolynomialMix, "polynomial mix", "%", 0.0f, 100.0f, 50.0f},
    {BuiltInDistortion::RingModFreq1, "ring modulation frequency 1", "Hz", 0.5f, 8000.0f, 100.0f},
    {BuiltInDistortion::RingModFreq2, "ring modulation frequency 2", "Hz", 0.5f, 8000.0f, 100.0f},
    {BuiltInDistortion::RingModBalance, "ring modulation balance", "%", 0.0f, 100.0f, 50.0f},
    {BuiltInDistortion::RingModMix, "ring modulation mix", "%", 0.0f, 100.0f, 0.0f},
    {BuiltInDistortion::SoftClipGain, "soft clip gain", "dB", -80.0f, 20.0f, -6.0f},
    {BuiltInDistortion::FinalMix, "final mix", "%", 0.0f, 100.0f, 50.0f},
}};

BuiltInDistortion::BuiltInDistortion() : BuiltInEffect(kParameters) {}

double BuiltInDistortion::holdLength(float decimationPercent) noexcept {
    return 1.0 + 4.0 * std::clamp(static_cast<double>(decimationPercent), 0.0, 100.0);
}

double BuiltInDistortion::roundingBits(float roundingPercent) noexcept {
    const double r = std::clamp(static_cast<double>(roundingPercent), 0.0, 100.0) / 100.0;
    return 4.0 + std::exp2(10.0 * (1.0 - r));
}

namespace {

// Linear up to half of full scale, then a quadratic knee whose slope reaches 0 at 1.5, flat beyond.
inline float shape(float u) noexcept {
    const float a = std::abs(u);
    float shaped;
    if (a <= 0.5f) {
        shaped = a;
    } else if (a < 1.5f) {
        const float k = a - 0.5f;
        shaped = 0.5f + k - 0.5f * k * k;
    } else {
        shaped = 1.0f;
    }
    return std::copysign(shaped, u);
}

}  // namespace

float BuiltInDistortion::softClip(float x, float drive) noexcept {
    return shape(x * drive) / drive;
}

void BuiltInDistortion::allocate() {
    const auto length = static_cast<std::size_t>(std::ceil(kMaximumDelayMilliseconds * 0.001 * sampleRate())) + 4;
    channels_.clear();
    channels_.resize(channelCount());
    for (auto& channel : channels_) channel.line = ZeroedFloats(length);
    linesWritten_ = false;
    updateSettings();
    reset();
}

void BuiltInDistortion::reset() noexcept {
    for (auto& channel : channels_) {
        // Fresh lines read as zeros: clearing them again would only make every page resident.
        if (linesWritten_) std::fill(channel.line.data(), channel.line.data() + channel.line.size(), 0.0f);
        channel.held = 0;
    }
    linesWritten_ = false;
    writeIndex_ = 0;
    silentWrites_ = channels_.empty() ? 0 : channels_.front().line.size();
    holdPhase_ = 1;
    ring1Cos_ = 1;
    ring1Sin_ = 0;
    ring2Cos_ = 1;
    ring2Sin_ = 0;
}

void BuiltInDistortion::updateSettings() noexcept {
    const double rate = sampleRate() > 0 ? sampleRate() : 44100.0;
    Settings s;
    s.delaySamples = std::max(1.0, static_cast<double>(value(Delay)) * 0.001 * rate);
    s.echoGain = std::pow(10.0f, -value(Decay) / 20.0f);
    s.delayMix = value(DelayMix) / 100.0f;
    s.holdIncrement = 1.0 / holdLength(value(Decimation));
    const double bits = roundingBits(value(Rounding));
    s.roundingStep = bits >= kFinestRoundingBits ? 0.0f : static_cast<float>(std::exp2(1.0 - bits));
    s.decimationMix = value(DecimationMix) / 100.0f;
    s.linear = value(LinearTerm) / 100.0f;
    s.squared = value(SquaredTerm) / 100.0f;
    s.cubic = value(CubicTerm) / 100.0f;
    s.polynomialMix = value(PolynomialMix) / 100.0f;
    s.ringCos1 = std::cos(kTwoPi * value(RingModFreq1) / rate);
    s.ringSin1 = std::sin(kTwoPi * value(RingModFreq1) / rate);
    s.ringCos2 = std::cos(kTwoPi * value(RingModFreq2) / rate);
    s.ringSin2 = std::sin(kTwoPi * value(RingModFreq2) / rate);
    s.ringBalance = value(RingModBalance) / 100.0f;
    s.ringMix = value(RingModMix) / 100.0f;
    s.drive = std::pow(10.0f, value(SoftClipGain) / 20.0f);
    s.inverseDrive = 1.0f / s.drive;
    s.finalMix = value(FinalMix) / 100.0f;
    settings_ = s;
}

namespace {

// The decimation clock, `frameCount` frames on, noting in `takeSample` (when given) which frames take a new
// sample; whether every one does. The tolerance keeps whole hold lengths exact although their reciprocals are
// not. A phase that comes back to itself (a hold of one sample: p - 1 + 1 is p) stays there for good, so the
// frames after it are not stepped.
bool advanceHold(double& phase, double increment, uint32_t frameCount, bool* takeSample) noexcept {
    bool every = true;
    for (uint32_t i = 0; i < frameCount; ++i) {
        const double before = phase;
        const bool take = phase >= 1.0 - 1e-9;
        if (take) phase -= 1.0;
        phase += increment;
        every = every && take;
        if (takeSample) takeSample[i] = take;
        if (phase == before) {
            if (takeSample) std::fill(takeSample + i + 1, takeSample + frameCount, take);
            return every;
        }
    }
    return every;
}

// One frame of a sine as a rotating unit vector.
inline void rotate(double& c, double& s, double cosine, double sine) noexcept {
    const double next = s * cosine + c * sine;
    c = c * cosine - s * sine;
    s = next;
}

bool sameBits(double a, double b) noexcept { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// The ring modulator's two sines during a block. Two sines that start alike and turn by the same angle stay
// alike (the same operations on the same values), as both do at their defaults: then one is turned for both.
// While the ring modulation's mix is 0 nobody hears them: they stand still, and turn on from there once a mix is
// set (the phase a modulator starts from is not heard either).
struct Sines {
    Sines(double c1, double s1, double c2, double s2, double cos1, double sin1, double cos2, double sin2,
          bool still) noexcept
        : c1(c1), s1(s1), c2(c2), s2(s2), cos1(cos1), sin1(sin1), cos2(cos2), sin2(sin2),
          twins(sameBits(c1, c2) && sameBits(s1, s2) && sameBits(cos1, cos2) && sameBits(sin1, sin2)),
          still(still) {}
    void step() noexcept {
        if (still) return;
        rotate(c1, s1, cos1, sin1);
        if (twins) {
            c2 = c1;
            s2 = s1;
        } else {
            rotate(c2, s2, cos2, sin2);
        }
    }
    double c1, s1, c2, s2;
    const double cos1, sin1, cos2, sin2;
    const bool twins;
    const bool still;
};

inline std::size_t wrapped(std::size_t index, std::size_t length) noexcept {
    return index + 1 == length ? 0 : index + 1;
}

// Whether a dry mix gives the input itself: x + 0 × (v − x) is x for a finite x but a zero, whose sign the
// processed value v decides, and for +0 too (v is always finite, so +0 + ±0 is +0). A -0, a subnormal (a zero to
// arithmetic under flushing) and a non-finite x take the processed value.
inline bool dryGivesInput(float x) noexcept {
    return (x != 0.0f && std::isfinite(x)) || std::bit_cast<uint32_t>(x) == 0;
}

// The delay line's positions for the frame being processed: written, and read for the echo between two samples.
struct LinePositions {
    std::size_t write, newer, older;
    void advance(std::size_t length) noexcept {
        write = wrapped(write, length);
        newer = wrapped(newer, length);
        older = wrapped(older, length);
    }
};

// A run through `Channels` channels whose held sample is replaced every frame and whose mix is dry: the output is
// the input but where `dryGivesInput` says no, left to `slow` (channel, frame, x, echo, ring sines before the
// frame; gives the held sample), and the held sample kept is the last frame's. What is left per frame is the
// delay line's feedback, with every pointer and setting in registers. The frames from the run's start up to its
// last non-zero write into a line.
template <std::size_t Channels, typename Slow, typename Hold>
uint32_t feedbackOnly(float* const (&lines)[Channels], const float* const (&input)[Channels],
                      float* const (&output)[Channels], float (&held)[Channels], uint32_t frames, LinePositions& at,
                      std::size_t length, float fraction, float echoGain, float delayMix, Sines& ring,
                      const Slow& slow, const Hold& hold) noexcept {
    uint32_t loud = 0;
    for (uint32_t i = 0; i < frames;) {
        // Up to the next wrap of any of the three positions, they move on together.
        const std::size_t room = std::min({length - at.write, length - at.newer, length - at.older});
        const auto stretch = static_cast<uint32_t>(std::min<std::size_t>(room, frames - i));
        float* write[Channels];
        const float *newer[Channels], *older[Channels];
        for (std::size_t ch = 0; ch < Channels; ++ch) {
            write[ch] = lines[ch] + at.write;
            newer[ch] = lines[ch] + at.newer;
            older[ch] = lines[ch] + at.older;
        }
        for (uint32_t k = 0; k < stretch; ++k, ++i) {
            const double s1 = ring.s1, s2 = ring.s2;
            ring.step();
#pragma GCC unroll 8
            for (std::size_t ch = 0; ch < Channels; ++ch) {
                const float x = input[ch][i];
                const float echo = newer[ch][k] + (older[ch][k] - newer[ch][k]) * fraction;
                const float fed = x + echoGain * echo;
                const float written = std::isfinite(fed) ? fed : 0.0f;  // one bad sample must not circulate for ever
                write[ch][k] = written;
                if (written != 0.0f) loud = i + 1;
                if (dryGivesInput(x)) [[likely]] {
                    if (i + 1 == frames) held[ch] = hold(x + delayMix * (echo - x));
                    output[ch][i] = x;
                } else {
                    held[ch] = slow(ch, i, x, echo, s1, s2);
                }
            }
        }
        const auto moved = [&](std::size_t position) { return position + stretch == length ? 0 : position + stretch; };
        at = {moved(at.write), moved(at.newer), moved(at.older)};
    }
    return loud;
}

using Floats = float __attribute__((vector_size(16)));
using Words = int32_t __attribute__((vector_size(16)));
constexpr uint32_t kLanes = 4;

inline Floats splat(float v) noexcept { return Floats{v, v, v, v}; }
inline bool anySet(Words m) noexcept { return std::bit_cast<unsigned __int128>(m) != 0; }
inline bool allSet(Words m) noexcept { return std::bit_cast<unsigned __int128>(~m) == 0; }
// A position `n` on along a line of `length`, `n` at most one length.
inline std::size_t movedOn(std::size_t position, std::size_t n, std::size_t length) noexcept {
    return position + n >= length ? position + n - length : position + n;
}

// feedbackOnly's run for a delay of four frames and a fraction of the fifth (the stage's default of 0.1 ms at
// 44.1 and 48 kHz). The echoes of four frames in a row come only from frames before them, so each channel steps
// four lanes at a time, with every lane's products and sums as one frame's; the five samples last written stay
// in registers, and the line is written as ever. Frames past the last four are left to feedbackOnly.
template <std::size_t Channels, typename Slow, typename Hold>
uint32_t feedbackOnlyFourBehind(float* const (&lines)[Channels], const float* const (&input)[Channels],
                                float* const (&output)[Channels], float (&held)[Channels], uint32_t frames,
                                LinePositions& at, std::size_t length, float fraction, float echoGain,
                                float delayMix, Sines& ring, const Slow& slow, const Hold& hold) noexcept {
    const uint32_t vectored = frames / kLanes * kLanes;
    Floats recent[Channels];  // the four samples last written, the oldest in lane 0: this group's newer echoes
    float fifth[Channels];    // the one before them
    for (std::size_t ch = 0; ch < Channels; ++ch) {
        for (uint32_t k = 0; k < kLanes; ++k) recent[ch][k] = lines[ch][movedOn(at.newer, k, length)];
        fifth[ch] = lines[ch][at.older];
    }
    const Floats fractions = splat(fraction), echoGains = splat(echoGain), zeros = splat(0.0f);
    uint32_t loud = 0;
    for (uint32_t i = 0; i < vectored; i += kLanes) {
        // The ring's sines before each frame, for a frame that needs them; sines standing still stay where they are.
        double s1[kLanes], s2[kLanes];
        if (!ring.still) {
            for (uint32_t k = 0; k < kLanes; ++k) {
                s1[k] = ring.s1, s2[k] = ring.s2;
                ring.step();
            }
        }
        const auto sine1 = [&](uint32_t k) { return ring.still ? ring.s1 : s1[k]; };
        const auto sine2 = [&](uint32_t k) { return ring.still ? ring.s2 : s2[k]; };
        Words anyLoud = {};
#pragma GCC unroll 8
        for (std::size_t ch = 0; ch < Channels; ++ch) {
            Floats x;
            std::memcpy(&x, input[ch] + i, sizeof x);
            const Floats newer = recent[ch];
            const Floats older = {fifth[ch], newer[0], newer[1], newer[2]};
            const Floats echo = newer + (older - newer) * fractions;
            const Floats fed = x + echoGains * echo;
            // One bad sample must not circulate for ever.
            const Floats written = (std::bit_cast<Words>(fed) & 0x7fffffff) < 0x7f800000 ? fed : zeros;
            float* const line = lines[ch];
            if (at.write + kLanes <= length) {
                std::memcpy(line + at.write, &written, sizeof written);
            } else {
                for (uint32_t k = 0; k < kLanes; ++k) line[(at.write + k) % length] = written[k];
            }
            fifth[ch] = newer[3];
            recent[ch] = written;
            anyLoud |= written != zeros;
            // dryGivesInput lane by lane; the comparison with zero is a float one, as there.
            const Words bits = std::bit_cast<Words>(x);
            const Words dry = ((x != zeros) & ((bits & 0x7fffffff) < 0x7f800000)) | (bits == 0);
            std::memcpy(output[ch] + i, &x, sizeof x);
            if (!allSet(dry)) [[unlikely]] {
                for (uint32_t k = 0; k < kLanes; ++k)
                    if (!dry[k]) held[ch] = slow(ch, i + k, x[k], echo[k], sine1(k), sine2(k));
            }
            if (i + kLanes == frames) held[ch] = hold(x[3] + delayMix * (echo[3] - x[3]));
        }
        if (anySet(anyLoud)) loud = i + (anyLoud[3] ? 4 : anyLoud[2] ? 3 : anyLoud[1] ? 2 : 1);
        at.write = movedOn(at.write, kLanes, length);
    }
    at.newer = movedOn(at.newer, vectored, length);
    at.older = movedOn(at.older, vectored, length);
    if (vectored == frames) return loud;
    // The rest frame by frame, from where the vectors left off.
    const float* restInput[Channels];
    float* restOutput[Channels];
    for (std::size_t ch = 0; ch < Channels; ++ch) {
        restInput[ch] = input[ch] + vectored;
        restOutput[ch] = output[ch] + vectored;
    }
    const auto restSlow = [&](std::size_t ch, uint32_t i, float x, float echo, double s1, double s2) noexcept {
        return slow(ch, vectored + i, x, echo, s1, s2);
    };
    const uint32_t restLoud = feedbackOnly(lines, restInput, restOutput, held, frames - vectored, at, length,
                                           fraction, echoGain, delayMix, ring, restSlow, hold);
    return restLoud > 0 ? vectored + restLoud : loud;
}

}  // namespace

void BuiltInDistortion::storeClocks(double holdPhase, bool ringTurned, double c1, double s1, double c2,
                                    double s2) noexcept {
    holdPhase_ = holdPhase;
    if (!ringTurned) return;  // where they stood, as they were
    const double norm1 = 1.0 / std::sqrt(c1 * c1 + s1 * s1);
    const double norm2 = 1.0 / std::sqrt(c2 * c2 + s2 * s2);
    ring1Cos_ = c1 * norm1;
    ring1Sin_ = s1 * norm1;
    ring2Cos_ = c2 * norm2;
    ring2Sin_ = s2 * norm2;
}

bool BuiltInDistortion::isAtRest() const noexcept {
    if (channels_.empty() || silentWrites_ < channels_.front().line.size()) return false;
    for (const auto& channel : channels_)
        if (channel.held != 0) return false;
    return true;
}

void BuiltInDistortion::passSilence(uint32_t frameCount) noexcept {
    if (channels_.empty()) return;
    if (takeParameterChange()) updateSettings();
    const Settings& s = settings_;
    double holdPhase = holdPhase_;
    advanceHold(holdPhase, s.holdIncrement, frameCount, nullptr);
    Sines ring(ring1Cos_, ring1Sin_, ring2Cos_, ring2Sin_, s.ringCos1, s.ringSin1, s.ringCos2, s.ringSin2,
               !(s.ringMix > 0.0f));
    if (!ring.still)
        for (uint32_t i = 0; i < frameCount; ++i) ring.step();
    const std::size_t length = channels_.front().line.size();
    writeIndex_ = (writeIndex_ + frameCount) % length;
    storeClocks(holdPhase, !ring.still, ring.c1, ring.s1, ring.c2, ring.s2);
}

void BuiltInDistortion::process(const float* const* input, float* const* output, uint32_t frameCount) noexcept {
    if (channels_.empty()) return;
    if (takeParameterChange()) updateSettings();
    const Settings& s = settings_;

    const std::size_t length = channels_.front().line.size();
    const double delay = std::min(s.delaySamples, static_cast<double>(length - 2));
    const auto whole = static_cast<std::size_t>(delay);
    const float fraction = static_cast<float>(delay - static_cast<double>(whole));
    const bool polynomialOn = s.polynomialMix > 0;
    const bool ringOn = s.ringMix > 0;
    // With no final mix the output is mostly the input (see dryGivesInput): the shaping stages, which hold no
    // state, are left out for such samples.
    const bool dry = s.finalMix == 0;
    const float roundingScale = s.roundingStep > 0 ? 1.0f / s.roundingStep : 0.0f;
    const auto hold = [&](float v) noexcept {
        return s.roundingStep > 0 ? std::floor(v * roundingScale + 0.5f) * s.roundingStep : v;
    };
    // The ring modulator's value for a frame, from its sines before the frame.
    const auto modulation = [&](double s1, double s2) noexcept {
        return (1.0f - s.ringBalance) * static_cast<float>(s1) + s.ringBalance * static_cast<float>(s2);
    };
    // Everything after the held sample, for a frame whose output is not simply its input.
    const auto shapeFrame = [&](float x, float v, float held, float modulator) noexcept {
        v += s.decimationMix * (held - v);
        if (polynomialOn) {
            const float shaped = v * (s.linear + v * (s.squared + v * s.cubic));
            v += s.polynomialMix * (shaped - v);
        }
        if (ringOn) v += s.ringMix * (v * modulator - v);
        v = shape(v * s.drive) * s.inverseDrive;
        return x + s.finalMix * (v - x);
    };

    const std::size_t newer = writeIndex_ >= whole ? writeIndex_ - whole : writeIndex_ + length - whole;
    LinePositions at{writeIndex_, newer, newer > 0 ? newer - 1 : length - 1};
    std::size_t silentWrites = silentWrites_;
    double holdPhase = holdPhase_;
    Sines ring(ring1Cos_, ring1Sin_, ring2Cos_, ring2Sin_, s.ringCos1, s.ringSin1, s.ringCos2, s.ringSin2,
               !ringOn);
    bool takeSample[kClockRun];
    for (uint32_t start = 0; start < frameCount; start += kClockRun) {
        const uint32_t frames = std::min(kClockRun, frameCount - start);
        // The decimation clock is shared by the channels.
        const bool everyFrameTakes = advanceHold(holdPhase, s.holdIncrement, frames, takeSample);
        uint32_t loud = 0;  // frames from the run's start up to its last non-zero write into a line

        // A sample of a dry run taking a sample every frame whose output is not its input.
        const auto slow = [&](std::size_t ch, uint32_t i, float x, float echo, double s1, double s2) noexcept {
            const float v = x + s.delayMix * (echo - x);
            const float held = hold(v);
            output[ch][start + i] = shapeFrame(x, v, held, ringOn ? modulation(s1, s2) : 0.0f);
            return held;
        };
        const auto feedback = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) noexcept {
            float* lines[N];
            const float* in[N];
            float* out[N];
            float held[N];
            for (std::size_t ch = 0; ch < N; ++ch) {
                lines[ch] = channels_[ch].line.data();
                in[ch] = input[ch] + start;
                out[ch] = output[ch] + start;
                held[ch] = channels_[ch].held;
            }
            // (A line shorter than a run, at a rate below 120 Hz, would wrap more than once in it.)
            const bool fourBehind = whole == 4 && length > kClockRun;
            loud = fourBehind ? feedbackOnlyFourBehind(lines, in, out, held, frames, at, length, fraction, s.echoGain,
                                                       s.delayMix, ring, slow, hold)
                              : feedbackOnly(lines, in, out, held, frames, at, length, fraction, s.echoGain,
                                             s.delayMix, ring, slow, hold);
            for (std::size_t ch = 0; ch < N; ++ch) channels_[ch].held = held[ch];
        };
        if (dry && everyFrameTakes && channels_.size() == 2) {
            feedback(std::integral_constant<std::size_t, 2>{});
        } else if (dry && everyFrameTakes && channels_.size() == 1) {
            feedback(std::integral_constant<std::size_t, 1>{});
        } else {
            for (uint32_t i = 0; i < frames; ++i) {
                const float modulator = ringOn ? modulation(ring.s1, ring.s2) : 0.0f;
                ring.step();
                const uint32_t frame = start + i;
                for (std::size_t ch = 0; ch < channels_.size(); ++ch) {
                    Channel& channel = channels_[ch];
                    float* const line = channel.line.data();
                    const float x = input[ch][frame];

                    const float echo = line[at.newer] + (line[at.older] - line[at.newer]) * fraction;
                    const float fed = x + s.echoGain * echo;
                    const float written = std::isfinite(fed) ? fed : 0.0f;
                    line[at.write] = written;
                    if (written != 0.0f) loud = i + 1;

                    const float v = x + s.delayMix * (echo - x);
                    if (takeSample[i]) channel.held = hold(v);
                    if (dry && dryGivesInput(x)) {
                        output[ch][frame] = x;
                        continue;
                    }
                    output[ch][frame] = shapeFrame(x, v, channel.held, modulator);
                }
                at.advance(length);
            }
        }
        silentWrites = loud == 0 ? silentWrites + frames : frames - loud;
    }
    if (frameCount > 0) linesWritten_ = true;
    writeIndex_ = at.write;
    silentWrites_ = std::min(silentWrites, length);
    storeClocks(holdPhase, !ring.still, ring.c1, ring.s1, ring.c2, ring.s2);

    for (auto& channel : channels_) {
        if (!std::isfinite(channel.held)) channel.held = 0;
    }
}
