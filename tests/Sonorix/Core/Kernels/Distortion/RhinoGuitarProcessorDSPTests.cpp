/*
 * Checks a guitar distortion from its parts up to the whole kernel. The filters are judged by the
 * gain a sine gets through them, the saturation bit by bit against std::atan, and the kernel
 * against a plain reference processor kept in this file. A kernel is driven in a fixed order: init
 * and reset, then setBuffers, then process, with parameter changes made between calls showing in
 * the frames that follow. Input and output stay in KernelBuffers objects whose lists the kernel is
 * given, so samples are written into their existing storage.
 */
#include "Arctangents.h"
#include "DravikFilter.h"
#include "Equalisator.h"
#include "KernelBuffers.h"
#include "ParameterRamper.h"
#include "RageProcessor.h"
#include "SXRhinoGuitarProcessorDSPKernel.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr double kProcessorRate = 44100;
using RhinoKernel = SXRhinoGuitarProcessorDSPKernel;

// Gain in dB of a per-sample filter at a frequency: a one-second sine, measured after the first half settles it.
double responseDB(const std::function<float(float)>& filter, double frequency) {
    // The tone lasts 44100 frames and the last 22050 are measured. An even frequency fits whole
    // cycles into that half second, 10 of them at 20 Hz, so no broken cycle disturbs the measured
    // amplitude.
    auto tone = SignalAnalysis::sine(frequency, kProcessorRate, std::size_t(kProcessorRate), 0.25);
    std::vector<float> out(tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i) out[i] = filter(tone[i]);
    auto tail = SignalAnalysis::slice(out, tone.size() / 2, tone.size() / 2);
    // The input's amplitude of 0.25 is divided out, so an unchanged tone gives 0 dB and one halved
    // to 0.125 gives -6.02 dB.
    return SignalAnalysis::decibels(SignalAnalysis::toneAmplitude(tail, frequency, kProcessorRate) / 0.25);
}

// One design and one frequency at which to measure it. The same design may fill several rows, one
// where it acts and one where it should leave the tone alone.
struct BandCase {
    int32_t type;
    double frequency, q, gainDB;
    bool useBandwidth;
    double probe, expectedDB, tolerance;
};

TEST(Equalisator, BandsGiveTheirCookbookResponses) {
    const BandCase cases[] = {
        // The guitar processor's own bands at full setting.
        {Equalisator::lowShelf, 120, 0.75, 2, false, 20, 2, 0.2},
        {Equalisator::lowShelf, 120, 0.75, 2, false, 8000, 0, 0.05},
        {Equalisator::highShelf, 6100, 1.6, 15, false, 100, 0, 0.05},
        {Equalisator::highShelf, 6100, 1.6, 15, false, 16000, 15, 1.5},
        {Equalisator::peaking, 2450, 1.7, -2.5, true, 2450, -2.5, 0.05},
        {Equalisator::peaking, 2450, 1.7, -2.5, true, 50, 0, 0.05},
        // Other designs the class offers.
        {Equalisator::lowPass, 1000, M_SQRT1_2, 0, false, 100, 0, 0.05},
        {Equalisator::lowPass, 1000, M_SQRT1_2, 0, false, 1000, -3.01, 0.05},
        {Equalisator::highPass, 1000, M_SQRT1_2, 0, false, 10000, 0, 0.1},
        {Equalisator::bandPassPeak, 1000, 2, 0, false, 1000, 0, 0.05},
        {Equalisator::notch, 1000, 2, 0, false, 1000, -60, 40},
        {Equalisator::allPass, 1000, 2, 0, false, 3000, 0, 0.05},
    };
    for (const auto& c : cases) {
        // A new filter for each row keeps the history of one tone out of the next measurement.
        Equalisator eq;
        eq.calc_filter_coeffs(c.type, c.frequency, kProcessorRate, c.q, c.gainDB, c.useBandwidth);
        const double db = responseDB([&](float x) { return eq.filter(x); }, c.probe);
        // What a notch leaves at its centre is mostly rounding and may lie at almost any depth, so
        // only an upper limit is set. The -20 is the top of the row's own range, -60 plus 40; the
        // row's two figures are not read here.
        if (c.type == Equalisator::notch) {
            EXPECT_LT(db, -20) << "notch";
        } else {
            EXPECT_NEAR(db, c.expectedDB, c.tolerance) << "type " << c.type << " at " << c.probe << " Hz";
        }
    }
}

TEST(Equalisator, ZeroGainBandsPassTheSignalAndUnknownTypesChangeNothing) {
    const auto noise = SignalAnalysis::sine(333, kProcessorRate, 2048, 0.5);
    for (int32_t type : {int32_t(Equalisator::peaking), int32_t(Equalisator::lowShelf), int32_t(Equalisator::highShelf)}) {
        Equalisator eq;
        // At 0 dB the numerator and denominator of a peak or shelf become equal, so the output
        // follows the input and 1e-5 is left for rounding.
        eq.calc_filter_coeffs(type, 1000, kProcessorRate, 0.8, 0, type == Equalisator::peaking);
        for (float x : noise) ASSERT_NEAR(eq.filter(x), x, 1e-5) << "type " << type;
    }
    Equalisator eq;
    eq.calc_filter_coeffs(Equalisator::lowShelf, 120, kProcessorRate, 0.75, 6, false);
    const float before[] = {eq.b0, eq.b1, eq.b2, eq.a1, eq.a2};
    // Type 9 names no design. Frequency, Q and gain all differ from the call before, so a design
    // that took hold would move the coefficients; they are compared exactly.
    eq.calc_filter_coeffs(9, 5000, kProcessorRate, 1, 0, false);
    const float after[] = {eq.b0, eq.b1, eq.b2, eq.a1, eq.a2};
    EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(after)));
}

TEST(DravikFilter, IsAGentleLowPassWithHalfGainAtItsCutoff) {
    // One filter serves all three probes. What one tone leaves in its history dies away in the
    // half second that responseDB discards.
    DravikFilter f;
    f.calc_filter_coeffs(4400, kProcessorRate);
    EXPECT_NEAR(responseDB([&](float x) { return f.filter(x); }, 100), 0, 0.05);
    EXPECT_NEAR(responseDB([&](float x) { return f.filter(x); }, 4400), -6.02, 0.1);  // Q 0.5
    EXPECT_LT(responseDB([&](float x) { return f.filter(x); }, 16000), -15);
}

TEST(RageProcessor, SaturatesWithinUnityAndInvertsTheSign) {
    for (float shape : {2.0f, 10.0f, 40.0f}) {
        RageProcessor rage{int32_t(kProcessorRate)};
        float lowest = 0;
        for (int i = 0; i < 4000; ++i) {
            // Dividing by atan(shape) makes an input of 1 come out as 1 in size, so a smaller one
            // stays within unity; the extra 0.001 is for rounding. The input is a constant
            // positive 0.01, so an output below zero can only come from the turned sign.
            const float y = rage.doRage(0.01f, shape, shape);
            lowest = std::min(lowest, y);
            ASSERT_LE(std::fabs(y), 1.001f);
        }
        EXPECT_LT(lowest, 0.0f) << shape;
        // The sign test above depends on this count: the first stage negates and the second does
        // not, so two stages together turn the sign once.
        EXPECT_EQ(rage.stageCount, 2);
    }
}

// Bit patterns where the block arctangent changes its way: each interval's bounds (2^-29, 7/16, 11/16, 19/16,
// 39/16, 2^25), zeros, denormals, the largest float, infinity and NaNs.
const uint32_t kArctangentEdges[] = {0x00000000, 0x00000001, 0x007fffff, 0x00800000, 0x30ffffff, 0x31000000,
                                     0x3edfffff, 0x3ee00000, 0x3f2fffff, 0x3f300000, 0x3f7fffff, 0x3f800000,
                                     0x3f97ffff, 0x3f980000, 0x401bffff, 0x401c0000, 0x4bffffff, 0x4c000000,
                                     0x7f7fffff, 0x7f800000, 0x7f800001, 0x7fc00000, 0x7fffffff};

// Same bits, or NaN for NaN.
bool sameArctangent(float mine, float library) {
    // NaNs are matched as a class because their sign and payload bits may differ between two
    // correct results. Everything else is compared by bits, which tells -0 from 0 where == would
    // not.
    if (std::isnan(library) || std::isnan(mine)) return std::isnan(library) && std::isnan(mine);
    return std::bit_cast<uint32_t>(mine) == std::bit_cast<uint32_t>(library);
}

// The block arctangent is the library's, lane for lane (every float is checked by a tool under bench/; here a
// stride through all of them and the edges of its intervals, both signs): four lanes wide as written, and as
// the saturation runs it on this processor (one stage at shape 1, which scales the arctangent by its
// normaliser and turns its sign).
TEST(Arctangents, GiveTheLibrarysArctangentToTheBit) {
    std::vector<float> x;
    // The counter has 64 bits because a 32-bit one would wrap before reaching 2^32 and the loop
    // would not end. The odd stride gives 1,047,809 patterns and keeps changing the low mantissa
    // bits, which an even stride would partly hold still.
    for (uint64_t p = 0; p < (uint64_t(1) << 32); p += 4099) x.push_back(std::bit_cast<float>(uint32_t(p)));
    for (uint32_t edge : kArctangentEdges)
        for (uint32_t sign : {0u, 0x80000000u}) x.push_back(std::bit_cast<float>(edge | sign));
    // The input is padded with zeros to a multiple of the lane count, so the last whole-vector
    // copy below stays inside the arrays.
    constexpr auto lanes = std::size_t(Arctangents::kLanes<Arctangents::Floats4>);
    while (x.size() % lanes) x.push_back(0);
    std::vector<float> four(x.size()), run(x.size());
    for (std::size_t i = 0; i < x.size(); i += lanes) {
        Arctangents::Floats4 v;
        // The lanes are loaded and stored by memcpy, which asks nothing of the alignment of the
        // float arrays and breaks no aliasing rule.
        std::memcpy(&v, &x[i], sizeof v);
        v = Arctangents::of(v);
        std::memcpy(&four[i], &v, sizeof v);
    }
    RageProcessor rage{int32_t(kProcessorRate)};
    rage.stageCount = 1;
    rage.setShape(1);
    const float normaliser = 1.0f / std::atan(1.0f);
    // With gain 1 and shape 1 the arctangent's argument is x[i] itself, so the edge patterns reach
    // it unmoved. An input of 1 gives 0.785 times 1.273, negated: about -1.
    rage.saturateRun(x.data(), 1, run.data(), uint32_t(x.size()));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const float library = std::atan(x[i]);
        ASSERT_TRUE(sameArctangent(four[i], library))
            << std::hex << "0x" << std::bit_cast<uint32_t>(x[i]) << " gives " << four[i] << ", the library " << library;
        // The expected value is multiplied in float and then negated, the same steps as the stage,
        // because a different rounding in the last bit would fail here.
        ASSERT_TRUE(sameArctangent(run[i], -(library * normaliser)))
            << std::hex << "0x" << std::bit_cast<uint32_t>(x[i]) << " saturates to " << run[i] << ", not "
            << -(library * normaliser);
    }
}

// A run saturates each sample as the stages do one by one with the library's arctangent, whatever its length,
// and writes nothing past it.
TEST(RageProcessor, SaturatesARunAsTheStagesDoSampleBySample) {
    // The 23 edges in both signs and the 40 sine values make 86 samples. In lanes of four that
    // leaves two over, so the longest run also ends in an incomplete group.
    std::vector<float> source;
    for (uint32_t edge : kArctangentEdges)
        for (uint32_t sign : {0u, 0x80000000u}) source.push_back(std::bit_cast<float>(edge | sign));
    for (int i = 0; i < 40; ++i) source.push_back(std::sin(float(i) * 0.37f) * 1.3f);
    // A gain of zero turns the infinities into NaN and the rest into signed zeros, and -0 flips
    // those signs, so both the NaN path and the sign of zero are tried.
    for (float gain : {5.0f, 0.0f, -0.0f, 10.0f})
        for (float shape : {2.0f, 6.0f, 40.0f}) {
            RageProcessor rage{int32_t(kProcessorRate)};
            rage.setShape(shape);
            const float normaliser = 1.0f / std::atan(shape);
            // These lengths cover nothing at all, less than a group of four, exactly one group,
            // and a group with three left over.
            for (uint32_t count : {0u, 1u, 3u, 4u, 7u, uint32_t(source.size())}) {
                // One slot more than the run holds 123 as a marker. The saturation cannot produce
                // it: its largest size is pi/2 divided by atan(2), about 1.42, at the smallest
                // shape used.
                std::vector<float> out(count + 1, 123.0f);
                rage.saturateRun(source.data(), gain, out.data(), count);
                for (uint32_t n = 0; n < count; ++n) {
                    // The product is taken from the left, gain before shape. Grouping it otherwise
                    // could round differently and break the comparison by bits.
                    const float once = -(std::atan(source[n] * gain * shape) * normaliser);
                    // The second stage applies the shape again but neither the gain nor the
                    // negation, so a positive input ends negative.
                    const float expected = std::atan(once * shape) * normaliser;
                    ASSERT_TRUE(sameArctangent(out[n], expected))
                        << "gain " << gain << " shape " << shape << " sample " << n << " (" << source[n]
                        << "): " << out[n] << " against " << expected;
                }
                EXPECT_EQ(out[count], 123.0f) << "written past a run of " << count;
            }
        }
}

// ------------------------------------------------------------------------------------------------ the kernel

std::unique_ptr<RhinoKernel> preparedProcessor(int32_t channels = 2, double rate = kProcessorRate) {
    // The caller owns the kernel, and its parameters stand at their initial values. Tests that
    // name no setting rely on those.
    auto k = std::make_unique<RhinoKernel>();
    k->init(channels, rate);
    k->reset();
    return k;
}

TEST(SXRhinoGuitarProcessorDSPKernel, ClampsEveryWayAValueArrives) {
    struct Case {
        AUParameterAddress address;
        float value, expected;
    };
    const Case cases[] = {
        {RhinoKernel::preGainAddress, 12, 10},     {RhinoKernel::preGainAddress, -1, 0},   {RhinoKernel::preGainAddress, 3, 3},
        {RhinoKernel::postGainAddress, 1.5f, 1},   {RhinoKernel::postGainAddress, -2, 0},  {RhinoKernel::lowGainAddress, 3, 1},
        {RhinoKernel::midGainAddress, -3, -1},     {RhinoKernel::highGainAddress, 0.4f, 0.4f},
        {RhinoKernel::distortionAddress, 0.5f, 1}, {RhinoKernel::distortionAddress, 25, 20},
    };
    // Each row takes three fresh kernels, one for each way in, so a value clamped on one path
    // cannot hide a missing clamp on another.
    for (const auto& c : cases) {
        auto k = preparedProcessor();
        k->setParameter(c.address, c.value);
        EXPECT_EQ(k->getParameter(c.address), c.expected) << "ui value " << c.address << " " << c.value;

        auto ramped = preparedProcessor();
        ramped->startRamp(c.address, c.value, 16);
        // The goal is read before a frame is processed, which shows that the value is clamped when
        // the ramp starts and not on arrival.
        EXPECT_EQ(ramped->ramper(c.address).internalData().goal, c.expected) << "ramp " << c.address;

        auto jumped = preparedProcessor();
        // The list is indexed by parameter address, so its order must follow the addresses: pre
        // gain, post gain, low, mid, high, distortion.
        const std::function<void(float)> setters[] = {
            [&](float v) { jumped->setPreGain(v); },  [&](float v) { jumped->setPostGain(v); },
            [&](float v) { jumped->setLowGain(v); },  [&](float v) { jumped->setMidGain(v); },
            [&](float v) { jumped->setHighGain(v); }, [&](float v) { jumped->setDistortion(v); }};
        setters[c.address](c.value);
        EXPECT_EQ(jumped->internalData().values[c.address], c.expected) << "setter " << c.address;
    }
    auto k = preparedProcessor();
    // An address outside the table is ignored when written and reads back as zero.
    k->setParameter(6, 1);  // beyond the last parameter
    EXPECT_EQ(k->getParameter(6), 0.0f);
}

TEST(SXRhinoGuitarProcessorDSPKernel, RampsGoLinearlyOverTheirLength) {
    // The kernel is not set to the from value; it must equal the parameter's initial value, or the
    // first frame already fails.
    struct Case {
        AUParameterAddress address;
        float from, to;
        uint32_t frames;
    };
    const Case cases[] = {
        {RhinoKernel::preGainAddress, 5, 9, 100},
        {RhinoKernel::postGainAddress, 0.7f, 0.1f, 441},
        {RhinoKernel::distortionAddress, 1, 20, 1000},
        {RhinoKernel::lowGainAddress, 0, 1, 0},  // no length: a jump
    };
    for (const auto& c : cases) {
        auto k = preparedProcessor();
        KernelBuffers b(2, 1);
        b.fill(0.25f);  // sound comes in: a change glides under it
        k->setBuffers(b.inList(), b.outList());
        // This frame has to run before startRamp. A kernel that holds no sound would take the goal
        // at once and there would be no glide to measure.
        k->process(1, 0);
        k->startRamp(c.address, c.to, c.frames);
        // The first frame after startRamp still has the old value, and the goal is reached at
        // frame number c.frames. From 5 to 9 over 100 frames, frame 25 reads 6. Three further
        // frames check that the goal is then held.
        for (uint32_t f = 0; f < c.frames + 3; ++f) {
            k->process(1, 0);
            const float t = c.frames ? std::min(1.0f, float(f) / float(c.frames)) : 1.0f;
            ASSERT_NEAR(k->internalData().values[c.address], c.from + (c.to - c.from) * t, 1e-4)
                << "address " << c.address << " frame " << f;
        }
    }
}

// While the filters hold no sound (none has come in, or it has died away), a ramp has no step to mend: the value
// is whole from the next frame, and the sound that comes starts at it.
TEST(SXRhinoGuitarProcessorDSPKernel, ARampWhileNothingSoundsTakesItsValueAtOnce) {
    auto k = preparedProcessor();
    KernelBuffers b(2, 1);
    k->setBuffers(b.inList(), b.outList());
    // Sound first and then silence, a little over a second of each, so the filters have something
    // to lose and time to lose it.
    for (const float level : {0.25f, 0.0f}) {
        b.fill(level);
        for (int f = 0; f < 48000; ++f) k->process(1, 0);
    }
    // The rest of the test means nothing unless the filters are empty by now, hence an assertion
    // that ends it.
    ASSERT_FALSE(k->holdsSound());
    k->startRamp(RhinoKernel::distortionAddress, 20, 1000);
    b.fill(0.25f);
    k->process(1, 0);
    // A ramp that glided would still be near its starting value after one frame of 1000.
    EXPECT_EQ(k->internalData().values[RhinoKernel::distortionAddress], 20.0f);
    EXPECT_TRUE(k->holdsSound());
}

// Both channels' bands follow a gliding band gain frame by frame and hold the design of the value reached.
TEST(SXRhinoGuitarProcessorDSPKernel, TheEqualiserFollowsItsBandGains) {
    struct Case {
        AUParameterAddress address;
        std::size_t band;
        int32_t type;
        double frequency, q, dBPerUnit;
        bool useBandwidth;
    };
    const Case cases[] = {
        {RhinoKernel::lowGainAddress, 0, Equalisator::lowShelf, 120, 0.75, 2, false},
        {RhinoKernel::midGainAddress, 1, Equalisator::peaking, 2450, 1.7, 2.5, true},
        {RhinoKernel::highGainAddress, 2, Equalisator::highShelf, 6100, 1.6, 15, false},
    };
    for (const auto& c : cases) {
        auto k = preparedProcessor();
        KernelBuffers b(2, 1);
        k->setBuffers(b.inList(), b.outList());
        k->startRamp(c.address, -0.6f, 40);
        for (int f = 0; f < 60; ++f) {
            k->process(1, 0);
            const float value = k->internalData().values[c.address];
            // The mid band, the one given as a bandwidth, scales its gain in double precision.
            const double dB = c.useBandwidth ? c.dBPerUnit * double(value) : double(float(c.dBPerUnit) * value);
            // The reference design is made from the value the kernel reports for this frame, so
            // the test does not depend on the course the value takes. Equality is exact, so the
            // gain must be rounded in the same order: doubling a float loses nothing, but 15 times
            // a float may round.
            Equalisator expected;
            expected.calc_filter_coeffs(c.type, c.frequency, kProcessorRate, c.q, dB, c.useBandwidth);
            for (std::size_t channel : {0u, 1u}) {
                // The bands lie three to a channel in the order low, mid, high, so the second
                // channel's high shelf is at index 5.
                const auto& eq = k->internalData().equalisers[channel * 3 + c.band];
                ASSERT_EQ(eq.b0, expected.b0) << "address " << c.address << " frame " << f;
                ASSERT_EQ(eq.a1, expected.a1) << "address " << c.address << " frame " << f;
                ASSERT_EQ(eq.a2, expected.a2) << "address " << c.address << " frame " << f;
            }
        }
    }
}

TEST(SXRhinoGuitarProcessorDSPKernel, AStoppedKernelCopiesItsInputExactly) {
    auto k = preparedProcessor();
    KernelBuffers b(2, 512);
    // Copied into the buffers the lists point at.
    std::ranges::copy(SignalAnalysis::sine(440, kProcessorRate, 512, 0.8), b.in[0].begin());
    std::ranges::copy(SignalAnalysis::sine(660, kProcessorRate, 512, 0.3), b.in[1].begin());
    k->setBuffers(b.inList(), b.outList());
    k->stop();
    EXPECT_FALSE(k->isStarted());
    k->process(512, 0);
    EXPECT_EQ(b.out, b.in);
    // The same input run again after start must come out changed, which shows that the exact copy
    // came from stopping.
    k->start();
    k->process(512, 0);
    EXPECT_NE(b.out[0], b.in[0]);
}

TEST(SXRhinoGuitarProcessorDSPKernel, WithTheDefaultsASmallPositiveSampleComesOutNegative) {
    auto k = preparedProcessor();
    KernelBuffers b(2, 64);
    b.fill(0.01f);
    k->setBuffers(b.inList(), b.outList());
    k->process(64, 0);
    for (auto& channel : b.out)
        for (std::size_t f = 1; f < channel.size(); ++f) ASSERT_LT(channel[f], 0.0f) << f;
}

// More drive bends the tone harder: the odd harmonics grow against the fundamental, while the level
// compensation keeps the output from growing with them.
TEST(SXRhinoGuitarProcessorDSPKernel, HarmonicsGrowWithDrive) {
    constexpr std::size_t kFrames = 8192;
    double lastDistortion = 0;
    // The drives must rise, because each result is held against the one before.
    for (float drive : {1.0f, 2.0f, 4.0f, 8.0f, 20.0f}) {
        auto k = preparedProcessor();
        k->setDistortion(drive);
        k->setPreGain(1);
        KernelBuffers b(2, kFrames);
        const auto tone = SignalAnalysis::sine(220, kProcessorRate, kFrames, 0.05);
        for (auto& channel : b.in) std::ranges::copy(tone, channel.begin());
        k->setBuffers(b.inList(), b.outList());
        k->process(kFrames, 0);
        auto tail = SignalAnalysis::slice(b.out[0], 4096, 4096);
        double harmonics = 0;
        // The arctangent is an odd function, so a sine gains odd harmonics only. The highest
        // counted, 9 times 220 or 1980 Hz, stays below the 4.4 kHz low-pass, and the powers are
        // added before the root is taken.
        for (double h : {3, 5, 7, 9}) harmonics += std::pow(SignalAnalysis::toneAmplitude(tail, 220 * h, kProcessorRate), 2);
        const double distortion = std::sqrt(harmonics) / SignalAnalysis::toneAmplitude(tail, 220, kProcessorRate);
        // Each step must add at least a fifth to the ratio of the last. The first is compared with
        // zero and so only has to be positive.
        EXPECT_GT(distortion, lastDistortion * 1.2) << "drive " << drive;
        EXPECT_LT(SignalAnalysis::peak(tail), 1.0) << "drive " << drive;
        lastDistortion = distortion;
    }
    EXPECT_GT(lastDistortion, 0.3);
}

// The fixed corners of its filters (a 6.1 kHz shelf, a 4.4 kHz low-pass) lie above half of the lowest rates a
// host may run: the designs stay below it, and a bass tone comes out bounded there.
TEST(SXRhinoGuitarProcessorDSPKernel, StaysStableAtRatesBelowItsFilterCorners) {
    // Half of 8000 lies below both corners, half of 11025 and of 12000 below the 6.1 kHz one
    // alone, and 16000 leaves room for both.
    for (double rate : {8000.0, 11025.0, 12000.0, 16000.0}) {
        auto k = preparedProcessor(2, rate);
        // Two seconds give an unstable filter time to grow until the limits below catch it.
        const auto frames = std::size_t(rate * 2);
        KernelBuffers b(2, frames);
        const auto tone = SignalAnalysis::sine(65, rate, frames, 0.9);
        for (auto& channel : b.in) std::ranges::copy(tone, channel.begin());
        k->setBuffers(b.inList(), b.outList());
        k->process(uint32_t(frames), 0);
        for (const auto& channel : b.out) {
            EXPECT_TRUE(std::ranges::all_of(channel, [](float s) { return std::isfinite(s); })) << rate;
            EXPECT_LT(SignalAnalysis::peak(channel), 4.0) << rate;
        }
    }
}

// The kernel written the plain way: every value stepped and every band designed at every frame, each channel's
// sample through the saturation stages and filters one call after another, histories flushed after each call.
class PlainGuitarProcessor {
public:
    // The initial values come from the kernel's own table, so both sides agree before a move is
    // made.
    PlainGuitarProcessor()
        : rampers{ParameterRamper(RhinoKernel::kRanges[0].initial), ParameterRamper(RhinoKernel::kRanges[1].initial),
                  ParameterRamper(RhinoKernel::kRanges[2].initial), ParameterRamper(RhinoKernel::kRanges[3].initial),
                  ParameterRamper(RhinoKernel::kRanges[4].initial), ParameterRamper(RhinoKernel::kRanges[5].initial)} {}

    // Values pass through the kernel's own clamp, so the comparison is about rendering; the limits
    // themselves are tested above.
    void jump(AUParameterAddress a, float value) { rampers[a].setImmediate(RhinoKernel::clampValue(a, value)); }
    void ramp(AUParameterAddress a, float value, uint32_t frames) {
        rampers[a].startRamp(RhinoKernel::clampValue(a, value), frames);
    }

    // Here first is an offset into signals that hold the whole render. The output's channel count
    // decides how many channels run, and there is state for two at most.
    void process(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, std::size_t first,
                 std::size_t frames, bool running) {
        for (std::size_t n = first; n < first + frames; ++n) {
            std::array<float, RhinoKernel::kParameterCount> v;
            // Each ramper steps once a frame, outside the channel loop, so both channels share the
            // value. Stepped per channel, a 100-frame ramp would be over in 50 stereo frames.
            for (std::size_t p = 0; p < v.size(); ++p) v[p] = rampers[p].getAndStep();
            for (std::size_t c = 0; c < out.size(); ++c) {
                Equalisator* b = &bands[c * 3];
                b[0].calc_filter_coeffs(Equalisator::lowShelf, 120, kProcessorRate, 0.75, double(2.0f * v[2]), false);
                b[1].calc_filter_coeffs(Equalisator::peaking, 2450, kProcessorRate, 1.7, 2.5 * double(v[3]), true);
                b[2].calc_filter_coeffs(Equalisator::highShelf, 6100, kProcessorRate, 1.6, double(15.0f * v[4]), false);
                // While stopped the input is copied and the filters are not run, so their
                // histories wait unchanged except for the flush below. The rampers have already
                // stepped, so a ramp goes on through the stop.
                if (!running) {
                    out[c][n] = in[c][n];
                    continue;
                }
                // Drive runs from 1 to 20, so the shape runs from 2 to 40.
                const float shape = 2.0f * v[5];
                float x = rage[c].doRage(in[c][n] * v[0], shape, shape);
                // The innermost call runs first: high shelf, then mid band, then low shelf.
                // Another order would round differently and leave other histories.
                x = b[0].filter(b[1].filter(b[2].filter(x)));
                // The level falls as drive rises: the factor is 1.25 at drive 1 and 0.0625 at
                // drive 20. The product with the sample is formed in double and narrowed to float
                // before the post gain, an order the comparison by bits depends on.
                out[c][n] = v[1] * float(1.0 / (double(v[5]) * 0.8) * double(x));
            }
        }
        // Clearing tiny values keeps a dying tail from sinking into denormals. It happens once per
        // call and not per frame, so the result depends on call lengths and both sides must be
        // given the same ones.
        const auto flush = [](auto& f) {
            for (float* h : {&f.x1, &f.x2, &f.y1, &f.y2})
                if (std::fabs(*h) < 1e-20f) *h = 0;
        };
        for (auto& r : rage) flush(r.filter);
        for (auto& b : bands) flush(b);
    }

    std::array<ParameterRamper, RhinoKernel::kParameterCount> rampers;
    std::array<RageProcessor, 2> rage{RageProcessor(int32_t(kProcessorRate)), RageProcessor(int32_t(kProcessorRate))};
    // Two channels of three bands, laid out as in the kernel so that one index serves both when
    // histories are compared.
    std::array<Equalisator, 6> bands{};
};

bool sameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

template <typename Filter>
bool sameHistory(const Filter& a, const Filter& b) {
    return sameBits(a.x1, b.x1) && sameBits(a.x2, b.x2) && sameBits(a.y1, b.y1) && sameBits(a.y2, b.y2);
}

// Whatever the settings, the moves and the lengths of the calls, the kernel gives the plain form's samples and
// keeps its filters' histories, to the bit.
TEST(SXRhinoGuitarProcessorDSPKernel, RendersBitForBitAsThePlainForm) {
    // A move is made just before its call is processed, and moves for the same call are made in
    // list order.
    struct Move {
        std::size_t atCall;
        AUParameterAddress address;
        float value;
        uint32_t frames;  // 0 jumps through the setter
    };
    struct Case {
        const char* name;
        std::vector<Move> moves;
        std::vector<uint32_t> calls;  // frames of each call, in turn
        UInt32 channels = 2;
        std::size_t stopAt = 0, startAt = 0;  // calls at which the kernel stops and starts again (0: never)
        bool monoSource = false;              // both channels the same until two thirds of the way
    };
    const std::vector<uint32_t> hosts{512, 64, 64, 1, 7, 300, 1024, 13, 256, 257, 128, 2000, 33};
    constexpr auto pre = RhinoKernel::preGainAddress, post = RhinoKernel::postGainAddress, low = RhinoKernel::lowGainAddress,
                   mid = RhinoKernel::midGainAddress, high = RhinoKernel::highGainAddress, drive = RhinoKernel::distortionAddress;
    // Moves at call 0 are all jumps, because a kernel without sound takes a ramp at once while the
    // plain form would glide. In the ramp case, the drive ramp starts at frame 512 and ends at
    // 1212, which is 264 frames into the 1024-frame call. In the stopped case, the kernel is still
    // for calls 3 to 5, or 308 frames, with the mid ramp running on.
    const Case cases[] = {
        {"the instrument's defaults", {{0, drive, 3, 0}}, hosts},
        {"all held at the extremes",
         {{0, pre, 10, 0}, {0, post, 1, 0}, {0, low, 1, 0}, {0, mid, -1, 0}, {0, high, 1, 0}, {0, drive, 20, 0}},
         {4096, 4096}},
        {"ramps ending inside calls and overlapping",
         {{1, drive, 12, 700}, {2, low, -0.8f, 90}, {3, mid, 0.6f, 1}, {5, high, 0.9f, 2500}, {5, pre, 0.4f, 333},
          {8, post, 0.2f, 5}, {9, drive, 1, 40}, {10, pre, 7, 0}, {11, high, -1, 17}},
         hosts},
        {"stopped and started mid-stream with a ramp running", {{0, drive, 3, 0}, {2, mid, 1, 1500}}, hosts, 2, 3, 6},
        {"a mono output", {{1, drive, 8, 200}, {4, low, 0.5f, 64}}, hosts, 1},
        {"a mono source parting mid-stream", {{0, drive, 3, 0}, {4, mid, 0.3f, 400}}, hosts, 2, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t total = 0;
        for (uint32_t frames : c.calls) total += frames;
        // A different bass line on each side, so that a swapped channel shows, and a silent stretch at the end.
        KernelBuffers in(2, UInt32(total)), out(c.channels, UInt32(total));
        const auto left = SignalAnalysis::sine(55, kProcessorRate, total, 0.9);
        const auto right = SignalAnalysis::sine(87, kProcessorRate, total, 0.4);
        // With the host lengths the total is 4659, so sound ends at frame 4076, inside the
        // 2000-frame call that begins at 2626. The mono source parts at frame 3106, inside the
        // same call, so both changes fall where no call boundary announces them.
        for (std::size_t n = 0; n < total * 7 / 8; ++n) in.in[0][n] = left[n], in.in[1][n] = right[n] + 0.1f;
        if (c.monoSource) std::copy_n(in.in[0].begin(), total * 2 / 3, in.in[1].begin());
        auto plainOut = out.out;
        auto kernel = preparedProcessor(int32_t(c.channels));
        PlainGuitarProcessor plain;
        kernel->setBuffers(in.inList(), out.outList());
        std::size_t first = 0;
        for (std::size_t call = 0; call < c.calls.size(); ++call) {
            for (const auto& m : c.moves) {
                if (m.atCall != call) continue;
                const std::function<void(float)> setters[] = {
                    [&](float v) { kernel->setPreGain(v); },  [&](float v) { kernel->setPostGain(v); },
                    [&](float v) { kernel->setLowGain(v); },  [&](float v) { kernel->setMidGain(v); },
                    [&](float v) { kernel->setHighGain(v); }, [&](float v) { kernel->setDistortion(v); }};
                if (m.frames == 0) {
                    setters[m.address](m.value);
                    plain.jump(m.address, m.value);
                } else {
                    kernel->startRamp(m.address, m.value, m.frames);
                    plain.ramp(m.address, m.value, m.frames);
                }
            }
            if (call == c.stopAt && c.stopAt) kernel->stop();
            if (call == c.startAt && c.startAt) kernel->start();
            kernel->process(c.calls[call], uint32_t(first));
            // The running state is read from the kernel after its stop or start, so both forms
            // switch at the same call.
            plain.process(in.in, plainOut, first, c.calls[call], kernel->isStarted());
            first += c.calls[call];
            const auto& d = kernel->internalData();
            for (UInt32 ch = 0; ch < c.channels; ++ch) {
                // Histories are compared after every call, so a difference is caught at the call
                // where it arises, even when it is too small to alter a sample yet. Only the
                // output's channels are checked, since the plain form does not run the others.
                ASSERT_TRUE(sameHistory(d.rageProcessors[ch].filter, plain.rage[ch].filter))
                    << "channel " << ch << " after call " << call;
                for (std::size_t b = 0; b < 3; ++b)
                    ASSERT_TRUE(sameHistory(d.equalisers[ch * 3 + b], plain.bands[ch * 3 + b]))
                        << "channel " << ch << " band " << b << " after call " << call;
            }
        }
        for (UInt32 ch = 0; ch < c.channels; ++ch)
            for (std::size_t n = 0; n < total; ++n)
                ASSERT_TRUE(sameBits(out.out[ch][n], plainOut[ch][n]))
                    << "channel " << ch << " frame " << n << ": " << out.out[ch][n] << " against " << plainOut[ch][n];
    }
}

// An output that holds fewer buffers than the input is written only where it has memory; a third channel
// passes through untouched by the processing.
TEST(SXRhinoGuitarProcessorDSPKernel, TouchesOnlyTheBuffersBothListsHold) {
    auto k = preparedProcessor();
    KernelBuffers in(2, 128), mono(1, 128);
    in.fill(0.25f);
    // The input has two channels and the output one, so the second channel has nowhere to be
    // written.
    k->setBuffers(in.inList(), mono.outList());
    k->process(128, 0);
    EXPECT_LT(mono.out[0][100], 0.0f);

    auto wide = preparedProcessor(3);
    KernelBuffers three(3, 128);
    three.fill(0.25f);
    wide->setBuffers(three.inList(), three.outList());
    wide->process(128, 0);
    EXPECT_LT(three.out[1][100], 0.0f);
    // The third channel must equal its input exactly, while the second, checked just before, has
    // the negative sign of processed sound.
    EXPECT_EQ(three.out[2], three.in[2]);
}

}  // namespace
