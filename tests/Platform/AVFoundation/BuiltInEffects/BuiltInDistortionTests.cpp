/*
 * Checks the distortion in two ways: one stage at a time against closed-form results, and the
 * whole chain bit for bit against PlainDistortion, a direct per-frame version written here. The
 * single-stage tests mostly start from Distortion, which silences the other stages so that the
 * measured output belongs to one of them. PlainDistortion reads its settings from the unit under
 * test, so a parameter is set once for both. The delay line, held samples, hold clock and
 * oscillators carry over between calls, so both sides must get the same blocks in the same order.
 */
#include "BuiltInDistortion.h"
#include "BuiltInEffectTestRig.h"
#include "DenormalsFlushed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr double kDistortionRate = 48000;

// Every stage off but the ones a test switches on; the soft clip as linear as it gets; fully wet.
struct Distortion {
    // At -80 dB the drive is 10^(-80/20) = 0.0001, so the clip starts to bend at 0.5 / 0.0001 =
    // 5000, far above the levels used here. DecimationMix is 0 as well, so a test of decimation or
    // rounding has to raise it to hear the held sample.
    explicit Distortion(uint32_t channels = 1) {
        unit.prepare(kDistortionRate, 512, channels);
        set(BuiltInDistortion::DelayMix, 0);
        set(BuiltInDistortion::Decimation, 0);
        set(BuiltInDistortion::Rounding, 0);
        set(BuiltInDistortion::DecimationMix, 0);
        set(BuiltInDistortion::PolynomialMix, 0);
        set(BuiltInDistortion::RingModMix, 0);
        set(BuiltInDistortion::SoftClipGain, -80);
        set(BuiltInDistortion::FinalMix, 100);
    }
    Distortion& set(uint32_t id, float v) {
        unit.setParameter(id, v);
        return *this;
    }
    BuiltInDistortion unit;
};

}  // namespace

TEST(BuiltInDistortion, FinalMixZeroPassesTheInputUnchangedWhateverElseIsSet) {
    BuiltInDistortion unit;  // every default: all stages busy
    unit.prepare(kDistortionRate, 512, 2);
    unit.setParameter(BuiltInDistortion::RingModMix, 100);
    unit.setParameter(BuiltInDistortion::Rounding, 90);
    unit.setParameter(BuiltInDistortion::FinalMix, 0);
    const auto tone = SignalAnalysis::sine(110, kDistortionRate, 9600, 0.8);
    const Channels out = renderThrough(unit, {tone, tone});
    // Exact equality, with no tolerance: the dry path may not add even a rounding error.
    EXPECT_EQ(out[0], tone);
    EXPECT_EQ(out[1], tone);
}

TEST(BuiltInDistortion, AsTheDecimatorSetsItUpItIsTransparentWithoutDecimationOrRounding) {
    BuiltInDistortion unit;
    unit.prepare(kDistortionRate, 512, 1);
    for (auto [id, v] : {std::pair{3u, 0.0f}, {4u, 0.0f}, {15u, 100.0f}, {9u, 0.0f}, {13u, 0.0f}, {2u, 0.0f}}) {
        unit.setParameter(id, v);
    }
    // The soft clip's knee starts just below full scale at its default -6 dB.
    const auto tone = SignalAnalysis::sine(55, kDistortionRate, 9600, 0.99);
    // At -6 dB the drive is 0.501, so the bend begins at 0.5 / 0.501 = 0.998 and the 0.99 peak
    // stays on the straight part.
    const auto out = renderMono(unit, tone);
    for (std::size_t i = 0; i < tone.size(); ++i) ASSERT_NEAR(out[i], tone[i], 1e-6) << i;
}

TEST(BuiltInDistortion, DecimationHoldsSamplesAndAliasesTheTone) {
    struct Case {
        float decimation;
        std::size_t hold;
    };
    for (const Case c : {Case{2.25f, 10}, Case{4.75f, 20}, Case{0.0f, 1}}) {
        Distortion d;
        d.set(BuiltInDistortion::Decimation, c.decimation).set(BuiltInDistortion::DecimationMix, 100);
        EXPECT_DOUBLE_EQ(BuiltInDistortion::holdLength(c.decimation), static_cast<double>(c.hold));
        const auto tone = SignalAnalysis::sine(1000, kDistortionRate, 48000, 0.5);
        // With a hold of 10, output frame 27 must repeat input frame 20. This counts from frame 0,
        // so the clock has to take a sample on the very first frame.
        const auto out = renderMono(d.unit, tone, 333);
        // A staircase: every run of `hold` samples repeats the input sample that started it.
        for (std::size_t i = 0; i < 4800; ++i) ASSERT_NEAR(out[i], tone[i - i % c.hold], 1e-6) << c.decimation << " #" << i;
        // Images of the tone around the reduced rate.
        const double reduced = kDistortionRate / static_cast<double>(c.hold);
        // A hold of 10 gives a reduced rate of 4800 Hz and images at 3800 and 5800 Hz; a hold of
        // 20 gives 2400 Hz, with images at 1400 and 3400 Hz. A hold of 1 would put the image at
        // 47000 Hz, which at this rate is the 1000 Hz tone itself, so that case looks for a stray
        // tone at 3000 Hz instead.
        const double image = SignalAnalysis::toneAmplitude(out, reduced - 1000, kDistortionRate);
        if (c.hold > 1) {
            EXPECT_GT(image, 0.05) << c.decimation;
            EXPECT_GT(SignalAnalysis::toneAmplitude(out, reduced + 1000, kDistortionRate), 0.04) << c.decimation;
        } else {
            EXPECT_LT(SignalAnalysis::toneAmplitude(out, 3000, kDistortionRate), 1e-5);
        }
    }
}

TEST(BuiltInDistortion, RoundingQuantisesToTheStepsOfItsBitDepth) {
    struct Case {
        float rounding;
        double bits;
    };
    for (const Case c : {Case{70, 12}, Case{80, 8}, Case{90, 6}, Case{100, 5}}) {
        EXPECT_NEAR(BuiltInDistortion::roundingBits(c.rounding), c.bits, 1e-9);
        Distortion d;
        // Rounding is applied to the held sample, which is heard through the decimation mix. With
        // decimation at 0 every frame takes a new sample, so the rounding is measured alone.
        d.set(BuiltInDistortion::Rounding, c.rounding).set(BuiltInDistortion::DecimationMix, 100);
        std::vector<float> ramp(20000);
        // Runs from exactly -1 to exactly 1 in increments of about 0.0001, finer than the smallest
        // step tested (2^-11, about 0.0005), so the ramp visits every level.
        for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = -1.0f + 2.0f * static_cast<float>(i) / 19999.0f;
        const auto out = renderMono(d.unit, ramp);
        // The range from -1 to 1 spans 2^bits steps: 8 bits give 2^-7 = 0.0078125.
        const double step = std::exp2(1.0 - c.bits);
        std::set<float> levels(out.begin(), out.end());
        for (float v : levels) {
            ASSERT_NEAR(v / step, std::round(v / step), 1e-3) << c.rounding << ": " << v;
        }
        // Both end points are levels, hence the extra one: 8 bits give 256 + 1 = 257. The set
        // treats -0 and +0 as equal, so zero counts once.
        EXPECT_EQ(levels.size(), static_cast<std::size_t>(std::lround(2.0 / step)) + 1) << c.rounding;
        double worst = 0;
        for (std::size_t i = 0; i < ramp.size(); ++i) worst = std::max(worst, std::abs(double(out[i]) - ramp[i]));
        // Rounding to the nearest level can be off by half a step at most; truncation would err by
        // nearly a whole one.
        EXPECT_LE(worst, step / 2 + 1e-6) << c.rounding;
    }
    // Halfway up its range the rounding must still be inaudible, even with the held sample fully
    // mixed in.
    Distortion off;
    off.set(BuiltInDistortion::Rounding, 50).set(BuiltInDistortion::DecimationMix, 100);
    const auto tone = SignalAnalysis::sine(440, kDistortionRate, 4800, 0.7);
    const auto out = renderMono(off.unit, tone);
    for (std::size_t i = 0; i < tone.size(); ++i) ASSERT_NEAR(out[i], tone[i], 1e-6);
}

TEST(BuiltInDistortion, SoftClipIsLinearForSmallSignalsAndNeverExceedsItsCeiling) {
    for (float gainDb : {-6.0f, 0.0f, 12.0f, 20.0f}) {
        const float drive = std::pow(10.0f, gainDb / 20.0f);
        const float ceiling = 1.0f / drive;
        Distortion small;
        small.set(BuiltInDistortion::SoftClipGain, gainDb);
        // Times the drive this peaks at 0.45, below the 0.5 where the curve starts to bend, so the
        // output must equal the input.
        const auto quiet = SignalAnalysis::sine(200, kDistortionRate, 4800, 0.45 * ceiling);
        const auto quietOut = renderMono(small.unit, quiet);
        for (std::size_t i = 0; i < quiet.size(); ++i) ASSERT_NEAR(quietOut[i], quiet[i], 1e-6 * ceiling) << gainDb;

        Distortion loud;
        loud.set(BuiltInDistortion::SoftClipGain, gainDb);
        // Times the drive this peaks at 10, far past the 1.5 where the curve goes flat, so the
        // peak must sit at the ceiling. A 200 Hz sine moves at most 2π · 200 / 48000 = 0.0262 of
        // its amplitude per frame, which the 0.027 below rounds up.
        const auto hot = renderMono(loud.unit, SignalAnalysis::sine(200, kDistortionRate, 4800, 10.0 * ceiling));
        EXPECT_NEAR(SignalAnalysis::peak(hot), ceiling, ceiling * 1e-5) << gainDb;
        // Smooth: no step between neighbouring samples larger than the input's own.
        for (std::size_t i = 1; i < hot.size(); ++i) ASSERT_LE(std::abs(hot[i] - hot[i - 1]), 10 * ceiling * 0.027);
    }
}

TEST(BuiltInDistortion, PolynomialShapesWithItsThreeTerms) {
    struct Case {
        float linear, squared, cubic;
        float x;
    };
    for (const Case c : {Case{100, 0, 0, 0.5f}, Case{0, 100, 0, 0.5f}, Case{0, 0, 100, -0.5f}, Case{50, 50, 50, 0.8f},
                         Case{25, 0, 75, -0.3f}}) {
        Distortion d;
        d.set(BuiltInDistortion::PolynomialMix, 100)
            .set(BuiltInDistortion::LinearTerm, c.linear)
            .set(BuiltInDistortion::SquaredTerm, c.squared)
            .set(BuiltInDistortion::CubicTerm, c.cubic);
        // The stage has no memory, so a constant input gives a constant output and one frame is
        // enough to check. For 50/50/50 at 0.8 the sum is 0.4 + 0.32 + 0.256 = 0.976.
        const auto out = renderMono(d.unit, std::vector<float>(64, c.x));
        const double expected = c.linear / 100 * c.x + c.squared / 100 * c.x * c.x + c.cubic / 100 * c.x * c.x * c.x;
        EXPECT_NEAR(out[63], expected, 1e-6) << c.linear << " " << c.squared << " " << c.cubic;
    }
    Distortion cubic;
    cubic.set(BuiltInDistortion::PolynomialMix, 100).set(BuiltInDistortion::LinearTerm, 0);
    cubic.set(BuiltInDistortion::SquaredTerm, 0).set(BuiltInDistortion::CubicTerm, 100);
    const auto out = renderMono(cubic.unit, SignalAnalysis::sine(300, kDistortionRate, 48000, 1.0));
    EXPECT_NEAR(SignalAnalysis::toneAmplitude(out, 900, kDistortionRate), 0.25, 1e-3);  // sin³ = (3 sin x - sin 3x) / 4
}

TEST(BuiltInDistortion, RingModulationMovesTheToneToSidebands) {
    struct Case {
        float f1, f2, balance;
        double lower, upper;
    };
    // The product of two sines is half their difference tone and half their sum tone, so 0.8
    // splits into 0.4 on each side of 1000 Hz. Balance 0 selects the first oscillator (700 and
    // 1300 Hz) and 100 the second (300 and 1700 Hz). At 50 with equal frequencies both turn in
    // phase and add up to full strength.
    for (const Case c : {Case{200, 200, 50, 800, 1200}, Case{300, 700, 0, 700, 1300}, Case{300, 700, 100, 300, 1700}}) {
        Distortion d;
        d.set(BuiltInDistortion::RingModMix, 100)
            .set(BuiltInDistortion::RingModFreq1, c.f1)
            .set(BuiltInDistortion::RingModFreq2, c.f2)
            .set(BuiltInDistortion::RingModBalance, c.balance);
        const auto out = renderMono(d.unit, SignalAnalysis::sine(1000, kDistortionRate, 48000, 0.8));
        EXPECT_NEAR(SignalAnalysis::toneAmplitude(out, c.lower, kDistortionRate), 0.4, 0.005) << c.f1 << "/" << c.f2 << " " << c.balance;
        EXPECT_NEAR(SignalAnalysis::toneAmplitude(out, c.upper, kDistortionRate), 0.4, 0.005) << c.f1 << "/" << c.f2 << " " << c.balance;
        // Fully wet, nothing of the original tone may remain.
        EXPECT_LT(SignalAnalysis::toneAmplitude(out, 1000, kDistortionRate), 0.005);
    }
}

TEST(BuiltInDistortion, DelayStageEchoesEveryDelayDecayingByTheDecay) {
    Distortion d;
    // 10 ms is 480 frames, and 6 dB of decay multiplies each repeat by 10^(-6/20) = 0.501. The
    // first echo comes out at full level because the decay acts on what is fed back.
    d.set(BuiltInDistortion::DelayMix, 100).set(BuiltInDistortion::Delay, 10).set(BuiltInDistortion::Decay, 6);
    const auto out = renderMono(d.unit, impulse(2400));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[480], 1.0f, 1e-6);
    for (int k = 2; k <= 4; ++k) {
        EXPECT_NEAR(out[480 * k] / out[480 * (k - 1)], std::pow(10.0, -6.0 / 20.0), 1e-5) << k;
    }
    float between = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i % 480 != 0) between = std::max(between, std::abs(out[i]));
    }
    // The delay is a whole number of frames, so interpolation spreads nothing onto the neighbours
    // and the gaps must be exact zeros.
    EXPECT_EQ(between, 0.0f);
}

TEST(BuiltInDistortion, SilencePassedAtRestResumesExactlyAsProcessedSilenceWould) {
    // The decimation clock (an uneven hold) and the ring modulator run free through silence; the delay line
    // rings after the tone. One unit processes the silence, the other passes it once it says it rests.
    const DenormalsFlushed flushed;  // as on a render thread: the echoes' tail ends in exact zeros
    Distortion processed(2), passed(2);
    for (auto* d : {&processed, &passed}) {
        d->set(BuiltInDistortion::Decimation, 37).set(BuiltInDistortion::DecimationMix, 100);
        d->set(BuiltInDistortion::Rounding, 80).set(BuiltInDistortion::RingModMix, 100);
        d->set(BuiltInDistortion::RingModFreq1, 333).set(BuiltInDistortion::DelayMix, 30);
    }
    const auto tone = SignalAnalysis::sine(110, kDistortionRate, 4800, 0.8);
    const std::vector<float> silence(512, 0.0f);
    for (auto* d : {&processed, &passed}) renderThrough(d->unit, {tone, tone});
    // The tone has only just ended and still sits in the delay line, so silence may not be passed
    // yet.
    EXPECT_FALSE(passed.unit.isAtRest());

    int passedBlocks = 0;
    for (int block = 0; block < 200; ++block) {
        renderThrough(processed.unit, {silence, silence});
        // Asked again before each block, since passing silence is valid only once the delay line
        // and the held samples are zero.
        if (passed.unit.isAtRest()) {
            passed.unit.passSilence(512);
            ++passedBlocks;
        } else {
            renderThrough(passed.unit, {silence, silence});
        }
    }
    EXPECT_GT(passedBlocks, 100) << "the echoes never died away";

    const auto again = SignalAnalysis::sine(80, kDistortionRate, 4800, 0.8);
    // Both units must have the same hold clock and oscillator phase here. Exact equality shows
    // even a one-frame slip that a tolerance might hide.
    EXPECT_EQ(renderThrough(passed.unit, {again, again}), renderThrough(processed.unit, {again, again}));
}

// Every parameter at its bounds, then fuzzed every 8 to 64 frames, one to three channels, a loud noise then
// silence: never a value that is not a finite normal number or zero.
TEST(BuiltInDistortion, ParametersAtTheirBoundsAndFuzzedNeverGiveNonFiniteOrSubnormalOutput) {
    // The fixed seed keeps the sequence the same from run to run with a given standard library, so
    // a failing call can be repeated.
    std::mt19937 random(17);
    std::uniform_real_distribution<float> noise(-1.5f, 1.5f);
    for (uint32_t channels = 1; channels <= 3; ++channels) {
        for (int pass = 0; pass < 4; ++pass) {
            SCOPED_TRACE(std::to_string(channels) + " channels, pass " + std::to_string(pass));
            BuiltInDistortion unit;
            unit.prepare(kDistortionRate, 64, channels);
            std::vector<std::vector<float>> buffers(channels, std::vector<float>(64));
            std::vector<float*> pointers;
            for (auto& b : buffers) pointers.push_back(b.data());
            std::uniform_int_distribution<uint32_t> stretch(8, 64);
            // The first 200 calls carry noise up to 1.5, beyond full scale; the other 200 are
            // silent, so that decaying tails reach the range where subnormals appear. No
            // DenormalsFlushed is held here to hide them.
            for (int call = 0; call < 400; ++call) {
                // Passes 0 and 1 pin everything to the minimum or maximum; passes 2 and 3 redraw
                // every parameter before each call, so values jump mid-stream with the state left
                // by earlier ones.
                for (const auto& p : unit.parameters()) {
                    const float value = pass == 0   ? p.minValue
                                        : pass == 1 ? p.maxValue
                                                    : std::uniform_real_distribution<float>(p.minValue, p.maxValue)(random);
                    unit.setParameter(p.id, value);
                }
                const uint32_t frames = stretch(random);
                for (auto& b : buffers)
                    for (uint32_t i = 0; i < frames; ++i) b[i] = call < 200 ? noise(random) : 0.0f;
                unit.process(pointers.data(), pointers.data(), frames);
                for (const auto& b : buffers)
                    for (uint32_t i = 0; i < frames; ++i)
                        ASSERT_TRUE(std::isfinite(b[i]) && std::fpclassify(b[i]) != FP_SUBNORMAL) << b[i];
            }
        }
    }
}

namespace {

// The unit written the plain way: every stage for every frame and channel, the clocks stepped per frame. The
// unit must give the same bits, block for block, whatever it leaves out.
class PlainDistortion {
public:
    // The line holds half a second plus four frames, 24004 at 48 kHz. silentWrites_ starts at that
    // length, so a fresh instance is at rest. Its initialiser reads lines_, which must therefore
    // be declared before it, and at least one channel is needed.
    PlainDistortion(double rate, uint32_t channels)
        : rate_(rate),
          lines_(channels, std::vector<float>(static_cast<std::size_t>(std::ceil(0.5 * rate)) + 4, 0.0f)),
          held_(channels, 0.0f),
          silentWrites_(lines_.front().size()) {}

    void process(const BuiltInDistortion& values, const float* const* input, float* const* output, uint32_t frames) {
        // Read once per call, so a parameter change takes effect at a block boundary.
        const S s = settings(values);
        const std::size_t length = lines_.front().size();
        // Interpolation reads one frame further back than the whole delay. Capping at length - 2
        // keeps that read inside the line, at the oldest cell at most.
        const double delay = std::min(s.delaySamples, static_cast<double>(length - 2));
        const auto whole = static_cast<std::size_t>(delay);
        const float fraction = static_cast<float>(delay - static_cast<double>(whole));
        for (uint32_t i = 0; i < frames; ++i) {
            // A 7.3 ms delay is 350.4 frames: newer lies 350 back, older 351 back, and fraction is
            // 0.4. Adding length first keeps the unsigned subtraction from wrapping.
            const std::size_t newer = (write_ + length - whole) % length;
            const std::size_t older = (newer + length - 1) % length;
            // Computed before step() turns the oscillators, so the first frame uses a sine of 0,
            // and outside the channel loop, so all channels share one modulator.
            const float modulator =
                (1.0f - s.ringBalance) * static_cast<float>(s1_) + s.ringBalance * static_cast<float>(s2_);
            const bool take = step(s);
            bool silent = true;
            for (std::size_t ch = 0; ch < lines_.size(); ++ch) {
                auto& line = lines_[ch];
                const float x = input[ch][i];
                const float echo = line[newer] + (line[older] - line[newer]) * fraction;
                const float fed = x + s.echoGain * echo;
                // A NaN or infinity stored here would come back with every echo, so it is replaced
                // by silence.
                line[write_] = std::isfinite(fed) ? fed : 0.0f;
                silent = silent && line[write_] == 0.0f;
                float v = x + s.delayMix * (echo - x);
                // The held sample is taken after the echo mix. With a step of 0.0078125, 0.3
                // becomes floor(38.4 + 0.5) = 38 steps, or 0.296875. Adding 0.5 before floor sends
                // exact halves upward, for negative values too.
                if (take) {
                    held_[ch] = s.roundingStep > 0
                                    ? std::floor(v * (1.0f / s.roundingStep) + 0.5f) * s.roundingStep
                                    : v;
                }
                v += s.decimationMix * (held_[ch] - v);
                // Comes after the line and held sample are updated, so that hidden state keeps
                // running while the output is dry. Zeros and non-finite samples go through the
                // full sum: there -0 can turn into +0, and an infinity into NaN.
                if (s.finalMix == 0 && x != 0.0f && std::isfinite(x)) {
                    output[ch][i] = x;
                    continue;
                }
                if (s.polynomialMix > 0) v += s.polynomialMix * (v * (s.linear + v * (s.squared + v * s.cubic)) - v);
                if (s.ringMix > 0) v += s.ringMix * (v * modulator - v);
                // The order of the float operations counts, because results are compared by their
                // bits. Multiplying by the reciprocal can round differently from dividing by the
                // drive.
                v = shape(v * s.drive) * (1.0f / s.drive);
                output[ch][i] = x + s.finalMix * (v - x);
            }
            // Counts consecutive frames in which every channel wrote zero; one non-zero write
            // starts it again. Once it reaches the line's length, no older sound can be left in
            // the line.
            silentWrites_ = silent ? silentWrites_ + 1 : 0;
            write_ = (write_ + 1) % length;
        }
        silentWrites_ = std::min(silentWrites_, length);
        // Done once per call, so the block lengths influence the low bits of the oscillators.
        // Comparing bits needs the same partition on both sides.
        if (s.ringMix > 0) renormalise();
        // A non-finite held sample is cleared at the end of the block, so it cannot sound in the
        // next one.
        for (float& h : held_)
            if (!std::isfinite(h)) h = 0;
    }

    // Straight up to 0.5, then a parabola, flat from 1.5: an input of 1 gives k = 0.5 and 0.5 +
    // 0.5 - 0.125 = 0.875. The slope 1 - k falls from 1 to 0, so both joins are smooth. A NaN
    // fails both comparisons and comes out as ±1.
    static float shape(float u) {
        const float a = std::abs(u), k = a - 0.5f;
        return std::copysign(a <= 0.5f ? a : a < 1.5f ? 0.5f + k - 0.5f * k * k : 1.0f, u);
    }

    // Valid only at rest: the line is all zeros, so moving the write position stands in for
    // writing more of them. The clocks are stepped frame by frame, because one multiplied jump
    // would round differently from the repeated additions in process().
    void passSilence(const BuiltInDistortion& values, uint32_t frames) {
        const S s = settings(values);
        for (uint32_t i = 0; i < frames; ++i) step(s);
        write_ = (write_ + frames) % lines_.front().size();
        if (s.ringMix > 0) renormalise();
    }

    // The held samples are checked apart from the line, since a hold can go on repeating a value
    // that the line no longer contains.
    bool isAtRest() const {
        return silentWrites_ >= lines_.front().size() &&
               std::all_of(held_.begin(), held_.end(), [](float h) { return h == 0; });
    }

private:
    // Parameters in the form the loop needs: percentages as fractions, decibels as factors, the
    // delay in frames. A roundingStep of 0 means no rounding.
    struct S {
        double delaySamples;
        float echoGain, delayMix;
        double holdIncrement;
        float roundingStep, decimationMix, linear, squared, cubic, polynomialMix;
        double cos1, sin1, cos2, sin2;
        float ringBalance, ringMix, drive, finalMix;
    };

    S settings(const BuiltInDistortion& u) const {
        const auto p = [&](uint32_t id) { return *u.parameter(id); };
        const double twoPi = 2.0 * std::numbers::pi;
        const double bits = BuiltInDistortion::roundingBits(p(BuiltInDistortion::Rounding));
        // The delay is at least one frame, so process() does not read the cell it is about to
        // write. A hold of 10 frames becomes an increment of 0.1, and a decay of 20 dB an echo
        // gain of 0.1. From 24 bits upward the rounding is switched off.
        return S{std::max(1.0, static_cast<double>(p(BuiltInDistortion::Delay)) * 0.001 * rate_),
                 std::pow(10.0f, -p(BuiltInDistortion::Decay) / 20.0f),
                 p(BuiltInDistortion::DelayMix) / 100.0f,
                 1.0 / BuiltInDistortion::holdLength(p(BuiltInDistortion::Decimation)),
                 bits >= 24.0 ? 0.0f : static_cast<float>(std::exp2(1.0 - bits)),
                 p(BuiltInDistortion::DecimationMix) / 100.0f,
                 p(BuiltInDistortion::LinearTerm) / 100.0f,
                 p(BuiltInDistortion::SquaredTerm) / 100.0f,
                 p(BuiltInDistortion::CubicTerm) / 100.0f,
                 p(BuiltInDistortion::PolynomialMix) / 100.0f,
                 std::cos(twoPi * p(BuiltInDistortion::RingModFreq1) / rate_),
                 std::sin(twoPi * p(BuiltInDistortion::RingModFreq1) / rate_),
                 std::cos(twoPi * p(BuiltInDistortion::RingModFreq2) / rate_),
                 std::sin(twoPi * p(BuiltInDistortion::RingModFreq2) / rate_),
                 p(BuiltInDistortion::RingModBalance) / 100.0f,
                 p(BuiltInDistortion::RingModMix) / 100.0f,
                 std::pow(10.0f, p(BuiltInDistortion::SoftClipGain) / 20.0f),
                 p(BuiltInDistortion::FinalMix) / 100.0f};
    }

    bool step(const S& s) {
        // Ten additions of 0.1 in binary end just short of 1; the small tolerance makes frame 10
        // take its sample on time instead of one frame late. The remainder stays in the phase, so
        // uneven holds keep their average length.
        const bool take = phase_ >= 1.0 - 1e-9;
        if (take) phase_ -= 1.0;
        phase_ += s.holdIncrement;
        if (!(s.ringMix > 0)) return take;  // the ring modulator's sines turn only while it is heard
        // Turns each sine and cosine pair by a fixed angle per frame. The new sine waits in a
        // temporary because the cosine still needs the old one.
        const double nextS1 = s1_ * s.cos1 + c1_ * s.sin1;
        c1_ = c1_ * s.cos1 - s1_ * s.sin1;
        s1_ = nextS1;
        const double nextS2 = s2_ * s.cos2 + c2_ * s.sin2;
        c2_ = c2_ * s.cos2 - s2_ * s.sin2;
        s2_ = nextS2;
        return take;
    }

    // Rounding slowly changes the radius of each pair, which would change the modulator's level.
    // Scaling back to length 1 keeps the phase.
    void renormalise() {
        const double n1 = 1.0 / std::sqrt(c1_ * c1_ + s1_ * s1_), n2 = 1.0 / std::sqrt(c2_ * c2_ + s2_ * s2_);
        c1_ *= n1;
        s1_ *= n1;
        c2_ *= n2;
        s2_ *= n2;
    }

    double rate_;
    std::vector<std::vector<float>> lines_;
    std::vector<float> held_;
    std::size_t silentWrites_;
    std::size_t write_ = 0;
    // A phase of 1 makes the very first frame take a sample, and both oscillators start at angle
    // 0.
    double phase_ = 1, c1_ = 1, s1_ = 0, c2_ = 1, s2_ = 0;
};

using Scene = std::vector<std::pair<uint32_t, float>>;

// How the instrument leaves its two decimators: every stage but the soft clip at 0, the final mix too.
const Scene kInstrumentDefault{{BuiltInDistortion::Decimation, 0}, {BuiltInDistortion::Rounding, 0},
                               {BuiltInDistortion::FinalMix, 0},   {BuiltInDistortion::PolynomialMix, 0},
                               {BuiltInDistortion::RingModMix, 0}, {BuiltInDistortion::DelayMix, 0}};

// Unlike ==, this tells -0 from +0 and accepts a NaN that has the same bits on both sides.
bool sameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

}  // namespace

// From the instrument's settings, a stage is switched on mid-stream (the hidden delay line, ring modulator, hold
// clock and held sample then become audible), back off, through silence passed at rest, and on again; blocks
// of several partitions; an input with zeros of both signs, subnormal and non-finite samples. Output bits and rest
// reports must match the plain implementation throughout.
TEST(BuiltInDistortion, EverySettingAndPartitionGivesTheBitsOfThePlainImplementation) {
    // "rate without mix" leaves the final mix at 0: its output is dry, and what it exercises is
    // the clock and held samples changing unheard.
    const std::vector<std::pair<const char*, Scene>> stages{
        {"crusher", {{BuiltInDistortion::Decimation, 3.33f}, {BuiltInDistortion::FinalMix, 100}}},
        {"bit depth", {{BuiltInDistortion::Rounding, 80}, {BuiltInDistortion::FinalMix, 100}}},
        {"rate without mix", {{BuiltInDistortion::Decimation, 37}, {BuiltInDistortion::Rounding, 90}}},
        {"half mix", {{BuiltInDistortion::FinalMix, 50}}},
        {"echo",
         {{BuiltInDistortion::DelayMix, 40}, {BuiltInDistortion::Delay, 7.3f}, {BuiltInDistortion::Decay, 20},
          {BuiltInDistortion::FinalMix, 100}}},
        {"ring",
         {{BuiltInDistortion::RingModMix, 60}, {BuiltInDistortion::RingModFreq1, 333},
          {BuiltInDistortion::RingModFreq2, 71}, {BuiltInDistortion::FinalMix, 100}}},
        {"all stages",
         {{BuiltInDistortion::DelayMix, 50}, {BuiltInDistortion::Decimation, 50}, {BuiltInDistortion::Rounding, 80},
          {BuiltInDistortion::DecimationMix, 50}, {BuiltInDistortion::PolynomialMix, 50},
          {BuiltInDistortion::RingModMix, 50}, {BuiltInDistortion::FinalMix, 50}}},
    };
    // The seven uneven lengths put block boundaries at shifting positions in the signal and the
    // hold; 1000 is longer than the 512 given to prepare.
    const std::vector<std::vector<uint32_t>> partitions{{512}, {64}, {1, 7, 64, 333, 100, 65, 2}, {1000}};
    const DenormalsFlushed flushed;  // as on a render thread: the echoes end in exact zeros and the unit rests

    std::vector<float> signal = SignalAnalysis::sine(97, kDistortionRate, 6000, 0.9);
    // Frame 0 becomes -0, frame 37 +0, frame 74 -0 and so on.
    for (std::size_t i = 0; i < signal.size(); i += 37) signal[i] = (i / 37) % 2 ? 0.0f : -0.0f;
    signal[1234] = INFINITY;
    signal[2345] = NAN;
    signal[3456] = -INFINITY;
    signal[4567] = 1e-40f;  // subnormals: zeros to arithmetic on a render thread, not to a comparison of bits
    signal[4568] = -1e-40f;

    // Stereo as the instrument runs it, mono and three channels.
    for (const auto& [name, stage] : stages) {
        for (const auto& partition : partitions) {
            for (const uint32_t channels : {2u, 1u, 3u}) {
                SCOPED_TRACE(std::string(name) + ", blocks from " + std::to_string(partition.front()) + ", " +
                             std::to_string(channels) + " channels");
                BuiltInDistortion unit;
                unit.prepare(kDistortionRate, 512, channels);
                PlainDistortion plain(kDistortionRate, channels);
                const auto apply = [&](const Scene& scene) {
                    for (auto [id, v] : scene) unit.setParameter(id, v);
                };
                // block counts on from one run to the next, so an uneven partition continues where
                // it stopped instead of starting over.
                std::size_t block = 0, blocksPassed = 0;
                // `frames` of the signal (or of silence) through both, the blocks cut by the partition.
                const auto run = [&](std::size_t frames, bool sound) {
                    // A failed ASSERT leaves only this lambda. The condition makes later runs end
                    // at once, and the check after the last run then leaves the test.
                    for (std::size_t done = 0; done < frames && !HasFatalFailure();) {
                        const std::size_t cut = partition[block++ % partition.size()];
                        const auto n = static_cast<uint32_t>(std::min(cut, frames - done));
                        // Compared before each block, so coming to rest one block early or late is
                        // a failure even when the audio agrees.
                        ASSERT_EQ(unit.isAtRest(), plain.isAtRest()) << done;
                        std::vector<std::vector<float>> in(channels), a(channels, std::vector<float>(n)),
                            b(channels, std::vector<float>(n));
                        // Each channel reads the signal 100 frames further on, so swapped or
                        // shared channel state shows up as different bits.
                        for (uint32_t ch = 0; ch < channels; ++ch) {
                            in[ch].assign(n, 0.0f);
                            if (sound)
                                for (uint32_t i = 0; i < n; ++i)
                                    in[ch][i] = signal[(done + i + 100 * ch) % signal.size()];
                        }
                        if (!sound && plain.isAtRest()) {
                            unit.passSilence(n);
                            plain.passSilence(unit, n);
                            ++blocksPassed;
                        } else {
                            // The unit in place, as its audio unit runs it.
                            std::vector<const float*> ip, ap;
                            std::vector<float*> aw, bw;
                            for (uint32_t ch = 0; ch < channels; ++ch) {
                                a[ch] = in[ch];
                                ip.push_back(in[ch].data());
                                ap.push_back(a[ch].data());
                                aw.push_back(a[ch].data());
                                bw.push_back(b[ch].data());
                            }
                            unit.process(ap.data(), aw.data(), n);
                            plain.process(unit, ip.data(), bw.data(), n);
                            for (uint32_t ch = 0; ch < channels; ++ch)
                                for (uint32_t i = 0; i < n; ++i)
                                    ASSERT_TRUE(sameBits(a[ch][i], b[ch][i]))
                                        << done + i << ": " << a[ch][i] << " vs " << b[ch][i];
                        }
                        done += n;
                    }
                };
                // The instrument's settings throughout, then with the stage switched on mid-note and off again.
                apply(kInstrumentDefault);
                run(5000, true);
                apply(stage);
                run(3000, true);
                apply(kInstrumentDefault);
                run(2500, true);
                // Rest takes at least 24004 zero frames, the length of the line. 48000 leaves time
                // for the echoes to die out and for blocks to be passed afterwards.
                run(48000, false);
                EXPECT_GT(blocksPassed, 0u) << "the unit never came to rest";
                run(1500, true);
                // Makes the hidden state audible again after the passed silence: a clock,
                // oscillator or write position that slipped meanwhile now changes the output bits.
                apply(stage);
                run(2000, true);
                if (HasFatalFailure()) return;
            }
        }
    }
}
