#include "AVAudioUnitTimePitch.h"
#include "AVAudioUnitVarispeed.h"
#include "SignalAnalysis.h"
#include "TimePitchAudioUnit.h"
#include "VarispeedAudioUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace {

constexpr double kConversionRate = 44100;

// A unit that pulls on its own clock, rendered call by call with its pulls answered from a signal of the input
// clock's sample time; it counts what it was asked for.
struct PullingRig {
    PullingRig(AUAudioUnit& unit, uint32_t channels, uint32_t maxFrames, std::function<float(int64_t)> signal)
        : unit(unit), channels(channels), signal(std::move(signal)), output(channels, std::vector<float>(maxFrames)),
          list(channels) {
        const auto format = *AVAudioFormat::standardFormat(kConversionRate, channels);
        (*unit.inputBusses())[0]->setFormat(format);
        (*unit.outputBusses())[0]->setFormat(format);
        unit.setMaximumFramesToRender(maxFrames);
        unit.allocateRenderResources();
        render = unit.renderBlock();
    }
    ~PullingRig() { unit.deallocateRenderResources(); }

    // Renders `frames` and returns channel 0; the other channels stay in `output`.
    std::vector<float> renderCall(uint32_t frames) {
        for (uint32_t c = 0; c < channels; ++c) list.list()->mBuffers[c] = {1, frames * 4, output[c].data()};
        AURenderPullInputBlock pull = [this](AudioUnitRenderActionFlags*, const AudioTimeStamp* ts, AUAudioFrameCount n,
                                             int64_t, AudioBufferList* in) -> OSStatus {
            pulled += n;
            const auto start = int64_t(ts->mSampleTime);
            if (start != nextPull) ++discontinuities;
            nextPull = start + n;
            for (UInt32 c = 0; c < in->mNumberBuffers; ++c)
                for (AUAudioFrameCount i = 0; i < n; ++i)
                    static_cast<float*>(in->mBuffers[c].mData)[i] = signal(start + i) * (c == 1 ? -1.0f : 1.0f);
            return noErr;
        };
        AudioTimeStamp ts{};
        ts.mSampleTime = double(time);
        AudioUnitRenderActionFlags flags = 0;
        status = render(&flags, &ts, frames, 0, list.list(), pull);
        time += frames;
        return {output[0].begin(), output[0].begin() + frames};
    }
    std::vector<float> renderFrames(std::size_t frames, uint32_t block) {
        std::vector<float> all;
        while (all.size() < frames) {
            const auto part = renderCall(uint32_t(std::min<std::size_t>(block, frames - all.size())));
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }

    AUAudioUnit& unit;
    uint32_t channels;
    std::function<float(int64_t)> signal;
    std::vector<std::vector<float>> output;
    AudioBufferListStorage list;
    AURenderBlock render;
    int64_t time = 0, pulled = 0, nextPull = 0, discontinuities = 0;
    OSStatus status = noErr;
};

std::function<float(int64_t)> sineAt(double frequency) {
    return [frequency](int64_t t) { return 0.5f * float(std::sin(2 * M_PI * frequency * double(t) / kConversionRate)); };
}

// The residual of the strongest sine fitted to the signal, relative to it: low for a clean tone, high when frames
// were dropped or doubled.
double impurity(const std::vector<float>& signal, double frequency) {
    const double amplitude = SignalAnalysis::toneAmplitude(signal, frequency, kConversionRate);
    const double total = SignalAnalysis::rms(signal);
    return std::sqrt(std::max(0.0, total * total - amplitude * amplitude / 2)) / (amplitude / std::sqrt(2.0));
}

}  // namespace

// Whatever the call lengths, the varispeed pulls its input once and in order, takes every frame it pulled, and
// the tone comes out clean at rate × its frequency.
TEST(TimeAndRateUnits, TheVarispeedTakesEveryInputFrameOnceInOrder) {
    for (const uint32_t block : {64u, 333u, 512u}) {
        SCOPED_TRACE(block);
        auto node = AVAudioUnitVarispeed::make();
        node->setRate(2);
        PullingRig rig(*node->auAudioUnit(), 2, 512, sineAt(300));
        rig.renderFrames(4096, block);
        const auto out = rig.renderFrames(16384, block);
        EXPECT_EQ(rig.discontinuities, 0);
        // Off by no more than what the resampler holds (its delay, or input it has not taken yet).
        EXPECT_NEAR(double(rig.pulled), 2.0 * (4096 + 16384), 2048);
        EXPECT_NEAR(SignalAnalysis::dominantFrequency(out, kConversionRate, 50), 600, 1);
        EXPECT_LT(impurity(out, 600), 0.02);
    }
}

// The time-pitch unit likewise: input in order, `rate` frames taken per frame out, the tone moved by the cents
// and clean enough to hear as one tone.
TEST(TimeAndRateUnits, TheTimePitchUnitTakesItsInputInOrderAtItsRate) {
    struct Case {
        float rate, cents, overlap;
        double frequency;
    };
    for (const Case c : {Case{1, 0, 8, 300}, Case{0.25f, 1200, 4, 600}, Case{4, -500, 16, 300 * std::exp2(-5.0 / 12)},
                         Case{32, 0, 3, 300}, Case{0.03125f, 0, 32, 300}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " " + std::to_string(c.cents));
        auto node = AVAudioUnitTimePitch::make();
        node->setRate(c.rate);
        node->setPitch(c.cents);
        node->setOverlap(c.overlap);
        PullingRig rig(*node->auAudioUnit(), 2, 512, sineAt(300));
        rig.renderFrames(8192, 256);
        const auto out = rig.renderFrames(16384, 256);
        EXPECT_EQ(rig.discontinuities, 0);
        // Ahead by a window and what the pitch's resampler holds (up to about 2560 frames of the stretched
        // stream, each rate / pitch factor input frames).
        const double window = 2048, factor = std::exp2(c.cents / 1200.0);
        EXPECT_NEAR(double(rig.pulled), c.rate * (8192 + 16384), window + 2560 * c.rate / factor);
        EXPECT_NEAR(SignalAnalysis::dominantFrequency(out, kConversionRate, 50), c.frequency, 2);
        EXPECT_LT(impurity(out, c.frequency), 0.1);
    }
}

// Settings at their bounds and fuzzed every 8 to 64 frames, one to three channels, a loud noise then silence:
// never a value that is not a finite normal number or zero.
TEST(TimeAndRateUnits, SettingsAtTheirBoundsAndFuzzedNeverGiveNonFiniteOrSubnormalOutput) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.5f, 1.5f);
    std::vector<float> source(1 << 16);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = i < source.size() / 2 ? noise(random) : 0.0f;
    auto signal = [&](int64_t t) { return t >= 0 && t < int64_t(source.size()) ? source[std::size_t(t)] : 0.0f; };
    struct Member {
        const char* name;
        std::function<std::shared_ptr<AVAudioUnitEffect>()> make;
        std::function<void(AVAudioUnitEffect&, int pass, std::mt19937&)> set;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Member members[] = {
        {"varispeed", [] { return std::shared_ptr<AVAudioUnitEffect>(AVAudioUnitVarispeed::make()); },
         [&](AVAudioUnitEffect& u, int pass, std::mt19937& r) {
             auto& v = static_cast<AVAudioUnitVarispeed&>(u);
             v.setRate(pass == 0 ? 0.25f : pass == 1 ? 4.0f : std::uniform_real_distribution<float>(0.25f, 4)(r));
             if (pass == 3) v.setRate(nan);
         }},
        {"time-pitch", [] { return std::shared_ptr<AVAudioUnitEffect>(AVAudioUnitTimePitch::make()); },
         [&](AVAudioUnitEffect& u, int pass, std::mt19937& r) {
             auto& t = static_cast<AVAudioUnitTimePitch&>(u);
             auto pick = [&](float low, float high) {
                 return pass == 0 ? low : pass == 1 ? high : std::uniform_real_distribution<float>(low, high)(r);
             };
             // Rates past 4 make a short render pull a long way: the bounds are checked, the fuzz stays nearer.
             t.setRate(pass < 2 ? pick(1.0f / 32, 32) : pick(0.25f, 4));
             t.setPitch(pick(-2400, 2400));
             t.setOverlap(pick(3, 32));
             if (pass == 3) t.setPitch(nan);
         }}};
    for (const Member& member : members) {
        for (uint32_t channels = 1; channels <= 3; ++channels) {
            for (int pass = 0; pass < 4; ++pass) {
                SCOPED_TRACE(std::string(member.name) + " on " + std::to_string(channels) + " channels, pass " +
                             std::to_string(pass));
                auto node = member.make();
                PullingRig rig(*node->auAudioUnit(), channels, 512, signal);
                std::uniform_int_distribution<uint32_t> stretch(8, 64);
                for (int call = 0; call < 120; ++call) {
                    member.set(*node, pass, random);
                    if (call == 60) rig.time += 1 << 20;  // the host's clock jumps
                    rig.renderCall(stretch(random));
                    ASSERT_EQ(rig.status, noErr);
                    for (const auto& channel : rig.output)
                        for (float y : channel)
                            ASSERT_TRUE(std::isfinite(y) && (y == 0 || std::fabs(y) >= std::numeric_limits<float>::min()))
                                << y;
                }
            }
        }
    }
}
