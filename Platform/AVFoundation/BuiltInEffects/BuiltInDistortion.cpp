#include "BuiltInDistortion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr std::array<BuiltInParameter, 16> kParameters{{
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

// Rounding finer than this many bits is below a float's resolution for full-scale audio: the stage is off.
constexpr double kFinestRoundingBits = 24.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Frames whose clocks are worked out ahead of the channels' passes (the scratch lives on the stack).
constexpr uint32_t kClockRun = 64;

}  // namespace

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

inline std::size_t wrapped(std::size_t index, std::size_t length) noexcept { return index + 1 == length ? 0 : index + 1; }

}  // namespace

void BuiltInDistortion::storeClocks(double holdPhase, double c1, double s1, double c2, double s2) noexcept {
    holdPhase_ = holdPhase;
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
    double c1 = ring1Cos_, s1 = ring1Sin_, c2 = ring2Cos_, s2 = ring2Sin_;
    for (uint32_t i = 0; i < frameCount; ++i) {
        rotate(c1, s1, s.ringCos1, s.ringSin1);
        rotate(c2, s2, s.ringCos2, s.ringSin2);
    }
    const std::size_t length = channels_.front().line.size();
    writeIndex_ = (writeIndex_ + frameCount) % length;
    storeClocks(holdPhase, c1, s1, c2, s2);
}

std::size_t BuiltInDistortion::processChannel(Channel& channel, const float* input, float* output,
                                              const Run& run) const noexcept {
    const Settings& s = settings_;
    float* const line = channel.line.data();
    const std::size_t length = channel.line.size();
    std::size_t write = run.write;
    std::size_t newer = write >= run.whole ? write - run.whole : write + length - run.whole;
    std::size_t older = newer > 0 ? newer - 1 : length - 1;
    const float fraction = run.fraction;
    const bool polynomialOn = s.polynomialMix > 0;
    const bool ringOn = s.ringMix > 0;
    // With no final mix the output is the input (x + 0 × (v − x) is x for any finite x but a zero, whose sign
    // the processed value decides): the shaping stages, which hold no state, are left out for such samples.
    const bool dry = s.finalMix == 0;
    float held = channel.held;
    std::size_t loud = 0;

    // Everything after the held sample, for a frame whose output is not simply its input.
    const auto shapeFrame = [&](float x, float v, uint32_t i) noexcept {
        v += s.decimationMix * (held - v);
        if (polynomialOn) {
            const float shaped = v * (s.linear + v * (s.squared + v * s.cubic));
            v += s.polynomialMix * (shaped - v);
        }
        if (ringOn) v += s.ringMix * (v * run.modulator[i] - v);
        v = shape(v * s.drive) * s.inverseDrive;
        return x + s.finalMix * (v - x);
    };
    const auto hold = [&](float v) noexcept {
        return s.roundingStep > 0 ? std::floor(v * run.roundingScale + 0.5f) * s.roundingStep : v;
    };

    if (dry && run.everyFrameTakes) {
        // Each frame replaces the held sample: only the last one's is kept, and the output is the input but for
        // zeros and non-finite samples. What is left per frame is the delay line's feedback.
        float lastX = 0, lastEcho = 0;
        for (uint32_t i = 0; i < run.frames; ++i) {
            const float x = input[i];
            const float echo = line[newer] + (line[older] - line[newer]) * fraction;
            const float fed = x + s.echoGain * echo;
            const float written = std::isfinite(fed) ? fed : 0.0f;  // one bad sample must not circulate for ever
            line[write] = written;
            if (written != 0.0f) loud = i + 1;
            write = wrapped(write, length);
            newer = wrapped(newer, length);
            older = wrapped(older, length);
            lastX = x;
            lastEcho = echo;
            if (x != 0.0f && std::isfinite(x)) {
                output[i] = x;
                continue;
            }
            const float v = x + s.delayMix * (echo - x);
            held = hold(v);
            output[i] = shapeFrame(x, v, i);
        }
        if (run.frames > 0) held = hold(lastX + s.delayMix * (lastEcho - lastX));
    } else {
        for (uint32_t i = 0; i < run.frames; ++i) {
            const float x = input[i];
            const float echo = line[newer] + (line[older] - line[newer]) * fraction;
            const float fed = x + s.echoGain * echo;
            const float written = std::isfinite(fed) ? fed : 0.0f;
            line[write] = written;
            if (written != 0.0f) loud = i + 1;
            write = wrapped(write, length);
            newer = wrapped(newer, length);
            older = wrapped(older, length);
            const float v = x + s.delayMix * (echo - x);
            if (run.takeSample[i]) held = hold(v);
            if (dry && x != 0.0f && std::isfinite(x)) {
                output[i] = x;
                continue;
            }
            output[i] = shapeFrame(x, v, i);
        }
    }
    channel.held = held;
    return loud;
}

void BuiltInDistortion::process(const float* const* input, float* const* output, uint32_t frameCount) noexcept {
    if (channels_.empty()) return;
    if (takeParameterChange()) updateSettings();
    const Settings& s = settings_;

    const std::size_t length = channels_.front().line.size();
    const double delay = std::min(s.delaySamples, static_cast<double>(length - 2));
    Run run;
    run.whole = static_cast<std::size_t>(delay);
    run.fraction = static_cast<float>(delay - static_cast<double>(run.whole));
    run.roundingScale = s.roundingStep > 0 ? 1.0f / s.roundingStep : 0.0f;
    const bool ringOn = s.ringMix > 0;

    std::size_t write = writeIndex_;
    std::size_t silentWrites = silentWrites_;
    double holdPhase = holdPhase_;
    double c1 = ring1Cos_, s1 = ring1Sin_, c2 = ring2Cos_, s2 = ring2Sin_;
    bool takeSample[kClockRun];
    float modulator[kClockRun];
    run.takeSample = takeSample;
    run.modulator = modulator;
    for (uint32_t start = 0; start < frameCount; start += kClockRun) {
        const uint32_t frames = std::min(kClockRun, frameCount - start);
        // The decimation clock and the ring modulator are shared by the channels.
        run.everyFrameTakes = advanceHold(holdPhase, s.holdIncrement, frames, takeSample);
        for (uint32_t i = 0; i < frames; ++i) {
            if (ringOn) {
                modulator[i] =
                    (1.0f - s.ringBalance) * static_cast<float>(s1) + s.ringBalance * static_cast<float>(s2);
            }
            rotate(c1, s1, s.ringCos1, s.ringSin1);
            rotate(c2, s2, s.ringCos2, s.ringSin2);
        }
        run.frames = frames;
        run.write = write;
        std::size_t loud = 0;
        for (std::size_t ch = 0; ch < channels_.size(); ++ch)
            loud = std::max(loud, processChannel(channels_[ch], input[ch] + start, output[ch] + start, run));
        silentWrites = loud == 0 ? silentWrites + frames : frames - loud;
        write = (write + frames) % length;
    }
    if (frameCount > 0) linesWritten_ = true;
    writeIndex_ = write;
    silentWrites_ = std::min(silentWrites, length);
    storeClocks(holdPhase, c1, s1, c2, s2);

    for (auto& channel : channels_) {
        if (!std::isfinite(channel.held)) channel.held = 0;
    }
}
