/*
 * Runs one set of checks over each filter kernel in a shared table, so a member added there is
 * covered by the general tests without new code. A kernel is created by its factory, given
 * buffers, set through parameter addresses and rendered in slices that name a start frame and a
 * count. Values are clamped when set, then either jump at once or ramp in steps while rendering. A
 * few tests cast to a concrete kernel to look at its ramps or modules. The rest judge a kernel by
 * what it reads back and by its output.
 */
#include "FilterKernelTable.h"
#include "KernelBuffers.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <span>

namespace {

// A member's kernel from its factory, with buffer lists of `frames` frames on `channels` channels.
struct FilterKernel {
    // The kernel works on lists that point into this object's own buffers, so signals must be
    // written into the existing vectors, not swapped in as new ones.
    FilterKernel(const FilterKernelMember& member, int channels, UInt32 frames, double rate = 44100)
        : dsp(member.create(channels, rate)), buffers(UInt32(channels), frames) {
        dsp->setBuffers(buffers.inList(), buffers.outList());
    }
    // Takes the start frame first, whereas process takes the count first. The start matters beyond
    // addressing: ramp steps depend on the frame's position in the buffer.
    void render(uint32_t from, uint32_t count) { dsp->process(count, from); }
    void renderAll() { render(0, UInt32(buffers.in[0].size())); }

    // Members are built in the order declared, the kernel before the buffers; both exist by the
    // time the constructor's body connects them.
    std::unique_ptr<SXDSPBase> dsp;
    KernelBuffers buffers;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

}  // namespace

TEST(SXFilterKernels, StartAtTheirDefaultsAndClampWhatIsSetToTheirRanges) {
    for (const auto& member : filterKernelMembers()) {
        FilterKernel k(member, 2, 16);
        const auto count = AUParameterAddress(member.parameters.size());
        for (AUParameterAddress a = 0; a < count; ++a) {
            const SXFilterParameter& p = member.parameters[a];
            SCOPED_TRACE(member.name + " address " + std::to_string(a));
            EXPECT_FLOAT_EQ(k.dsp->getParameter(a), p.defaultValue);
            // Set without the immediate flag and read back before any render: the getter reports
            // the clamped target, not how far the ramp has come.
            k.dsp->setParameter(a, p.lower - 1000, false);
            EXPECT_FLOAT_EQ(k.dsp->getParameter(a), p.lower);
            k.dsp->setParameter(a, p.upper + 1000, true);
            EXPECT_FLOAT_EQ(k.dsp->getParameter(a), p.upper);
            // A value that is not a number is refused: the previous target stays.
            for (float bad : {kNaN, kInfinity, -kInfinity}) {
                // Infinities are refused too, not clamped. Otherwise negative infinity would move
                // the value to the lower bound, and the check would not find the upper one.
                k.dsp->setParameter(a, bad, false);
                EXPECT_FLOAT_EQ(k.dsp->getParameter(a), p.upper);
            }
        }
        // Past the parameters: the ramp duration's address, then nothing.
        EXPECT_EQ(k.dsp->getParameter(count), 0.0f) << member.name;  // 10000 samples: 0 whole seconds
        // The address after the ramp duration belongs to nothing, so the 5 is dropped and 0 comes
        // back.
        k.dsp->setParameter(count + 1, 5, true);
        EXPECT_EQ(k.dsp->getParameter(count + 1), 0.0f) << member.name;
    }
}

TEST(SXFilterKernels, ClampedValuesReachTheModules) {
    struct Case {
        const char* member;
        AUParameterAddress address;
        float value, clamped;
    };
    const Case cases[] = {
        {"MoogLadder", SXMoogLadderDSP::cutoffFrequencyAddress, 5, 12},
        {"MoogLadder", SXMoogLadderDSP::cutoffFrequencyAddress, 30000, 22050},
        {"KorgLowPassFilter", SXKorgLowPassFilterDSP::cutoffFrequencyAddress, -5, 0},
        {"StringResonator", SXStringResonatorDSP::feedbackAddress, 95, 1},
        {"ModalResonanceFilter", SXModalResonanceFilterDSP::qualityFactorAddress, 150, 100},
    };
    for (const Case& c : cases) {
        for (const auto& member : filterKernelMembers()) {
            // Cases find their kernel by name, so the spelling has to match the table: a case
            // without a match checks nothing.
            if (member.name != c.member) continue;
            FilterKernel k(member, 2, 8);
            k.dsp->setParameter(c.address, c.value, true);
            EXPECT_EQ(k.dsp->getParameter(c.address), c.clamped) << c.member;
            k.renderAll();
        }
    }
    // The module fields: the Korg cutoff arrives a ten-thousandth low, the others as clamped.
    auto korg = std::unique_ptr<SXKorgLowPassFilterDSP>(
        static_cast<SXKorgLowPassFilterDSP*>(createKorgLowPassFilterDSP(2, 44100)));
    KernelBuffers buffers(2, 8);
    korg->setBuffers(buffers.inList(), buffers.outList());
    // 0 is the bottom of the range, as the -5 case above shows, so the small offset alone is left
    // in the module: 0 - 0.0001 = -0.0001.
    korg->setParameter(SXKorgLowPassFilterDSP::cutoffFrequencyAddress, 0, true);
    // The modules are looked at after a render, since that is when a kernel passes its values on
    // to them.
    korg->process(8, 0);
    EXPECT_FLOAT_EQ(korg->moduleObject(0)->cutoff, -0.0001f);
    EXPECT_FLOAT_EQ(korg->moduleObject(1)->cutoff, -0.0001f);
    auto string = std::unique_ptr<SXStringResonatorDSP>(
        static_cast<SXStringResonatorDSP*>(createStringResonatorDSP(2, 44100)));
    // The same buffers can serve the second kernel because the first one does not render again.
    string->setBuffers(buffers.inList(), buffers.outList());
    string->setParameter(SXStringResonatorDSP::feedbackAddress, 95, true);
    string->process(8, 0);
    // 95 was clamped to 1 on the way in, and the second channel's module holds that 1 unchanged.
    EXPECT_EQ(string->moduleObject(1)->fdbgain, 1.0f);
}

TEST(SXFilterKernels, RampsLastTheirDurationAndStepEveryEighthFrameOfTheBuffer) {
    struct Case {
        double rate;
        float seconds;  // < 0: the kernel's own duration
        int64_t samples;
        float readBack;
    };
    // The sample count is seconds times rate, for example 0.05 * 48000 = 2400. Reading back gives
    // whole seconds: 2.5 returns as 2 and the shorter ones as 0.
    for (const Case c : {Case{44100, -1, 10000, 0}, Case{44100, 0.1f, 4410, 0}, Case{48000, 0.05f, 2400, 0},
                         Case{48000, 2.5f, 120000, 2}}) {
        auto dsp = std::unique_ptr<SXLowPassButterworthFilterDSP>(
            static_cast<SXLowPassButterworthFilterDSP*>(createLowPassButterworthFilterDSP(2, c.rate)));
        KernelBuffers buffers(2, 64);
        dsp->setBuffers(buffers.inList(), buffers.outList());
        // The duration has to be set before the cutoff, since the ramp started below is expected
        // to last that long.
        if (c.seconds >= 0) dsp->setParameter(SXLowPassButterworthFilterDSP::rampDurationAddress, c.seconds, false);
        EXPECT_EQ(dsp->ramp(0).getDurationInSamples(), c.samples) << c.seconds;
        EXPECT_EQ(dsp->getParameter(SXLowPassButterworthFilterDSP::rampDurationAddress), c.readBack) << c.seconds;

        // Not immediate, so the cutoff is to travel from its default of 1000 to 5000 over the
        // samples of the case.
        dsp->setParameter(SXLowPassButterworthFilterDSP::cutoffFrequencyAddress, 5000, false);
        dsp->process(5, 3);  // frames 3 ... 7: no eighth frame, so no step
        EXPECT_EQ(dsp->ramp(0).getValue(), 1000.0f);
        dsp->process(10, 8);  // steps at frame 8 (the ramp starts) and 16 (eight samples in)
        // With 10000 samples, eight of them cover 4000 * 8 / 10000 = 3.2, so the cutoff stands at
        // 1003.2; with 2400 samples it is already at about 1013.3.
        EXPECT_FLOAT_EQ(dsp->ramp(0).getValue(), 1000.0f + 4000.0f * 8.0f / float(c.samples)) << c.seconds;
        // An immediate set jumps there at once, with no ramp.
        dsp->setParameter(SXLowPassButterworthFilterDSP::cutoffFrequencyAddress, 300, true);
        EXPECT_EQ(dsp->ramp(0).getValue(), 300.0f);
        // Frames 24 to 31 include a step at 24. The value stays at 300, so nothing of the ramp
        // towards 5000 is left.
        dsp->process(8, 24);
        EXPECT_EQ(dsp->ramp(0).getValue(), 300.0f);
    }
}

TEST(SXFilterKernels, StoppedKernelsPassTheirInputExactly) {
    for (const auto& member : filterKernelMembers()) {
        FilterKernel k(member, 2, 512);
        for (auto& channel : k.buffers.in)
            for (std::size_t f = 0; f < channel.size(); ++f) channel[f] = std::sin(float(f) * 0.05f) * 0.5f;
        k.dsp->stop();
        EXPECT_FALSE(k.dsp->isPlaying());
        k.renderAll();
        // Compares all samples of both channels for equality, so even a gain of 1 with rounding
        // would be noticed.
        EXPECT_EQ(k.buffers.out, k.buffers.in) << member.name;
        // Started again, it filters (at each range's top: some defaults, a peaking gain of 1, pass everything).
        k.dsp->start();
        // Set immediately, so the very first frame is filtered at these values and no ramp has to
        // run first.
        for (AUParameterAddress a = 0; a < member.parameters.size(); ++a)
            k.dsp->setParameter(a, member.parameters[a].upper, true);
        k.renderAll();
        EXPECT_NE(k.buffers.out, k.buffers.in) << member.name;
    }
}

TEST(SXFilterKernels, RenderEventsDoNotChangeParameters) {
    for (const auto& member : filterKernelMembers()) {
        FilterKernel k(member, 2, 64);
        AURenderEvent event{};
        event.head.eventType = AURenderEventType::ParameterRamp;
        // Frame 10 lies inside the 64 frames rendered from time 0, so the event falls due within
        // this cycle and not after it.
        event.head.eventSampleTime = 10;
        event.parameter.parameterAddress = 0;
        // The value differs from the default, so an event that was applied would show in the
        // read-back below.
        event.parameter.value = member.parameters[0].upper;
        event.parameter.rampDurationSampleFrames = 4;
        AudioTimeStamp timestamp{};
        timestamp.mSampleTime = 0;
        k.dsp->processWithEvents(&timestamp, 64, &event);
        EXPECT_EQ(k.dsp->getParameter(0), member.parameters[0].defaultValue) << member.name;
    }
}

TEST(SXFilterKernels, EveryChannelPastTheSecondHasItsOwnFilter) {
    for (const auto& member : filterKernelMembers()) {
        FilterKernel k(member, 3, 4096);
        std::minstd_rand random(5);
        for (std::size_t f = 0; f < 4096; ++f) {
            const float x = std::uniform_real_distribution<float>(-0.5f, 0.5f)(random);
            // Channels 1 and 2 get the same noise and channel 0 a quarter of it. If the third
            // channel shared filter memory with either of the others, its output would drift from
            // the second's.
            k.buffers.in[1][f] = k.buffers.in[2][f] = x;
            k.buffers.in[0][f] = x * 0.25f;
        }
        k.renderAll();
        // Equality can be exact, as separate filters with the same start, settings and input do
        // the same arithmetic.
        EXPECT_EQ(k.buffers.out[2], k.buffers.out[1]) << member.name;
    }
}

// A shelf lifts its own side of the corner and leaves the other: the low shelf what lies below it, the high
// shelf what lies above.
TEST(SXFilterKernels, EachShelfLiftsItsOwnSideOfTheCorner) {
    struct Case {
        const char* member;
        double lifted, kept;  // Hz, at a gain of 4 and the default corner of 1 kHz
    };
    for (const Case c : {Case{"LowShelfParametricEqualizerFilter", 100, 10000},
                         Case{"HighShelfParametricEqualizerFilter", 10000, 100}}) {
        for (const auto& member : filterKernelMembers()) {
            if (member.name != c.member) continue;
            // Measures the gain at one frequency with a fresh kernel, so the tone measured before
            // leaves no trace in the filter.
            const auto gainAt = [&](double frequency) {
                FilterKernel k(member, 1, 16384);
                // Address 1 is the shelf's gain, a plain factor: 4 means four times the amplitude,
                // about 12 dB.
                k.dsp->setParameter(1, 4, true);
                // Copied into the vector the kernel already points to, whose storage must stay
                // where it is.
                std::ranges::copy(SignalAnalysis::sine(frequency, 44100, 16384, 0.25), k.buffers.in[0].begin());
                k.renderAll();
                // The first 8192 frames, about 186 ms, are left out so that the filter's start-up
                // does not count.
                const std::span<const float> settled(k.buffers.out[0].data() + 8192, 8192);
                return SignalAnalysis::rms(settled) / SignalAnalysis::rms(std::span<const float>(k.buffers.in[0]));
            };
            // The tones sit a factor of ten from the corner, where a shelf has nearly but not
            // wholly reached its final gain; hence a tolerance of a tenth.
            EXPECT_NEAR(gainAt(c.lifted), 4, 0.4) << c.member;
            EXPECT_NEAR(gainAt(c.kept), 1, 0.1) << c.member;
        }
    }
}

TEST(SXFilterKernels, ClearEmptiesTheFiltersMemory) {
    for (const auto& member : filterKernelMembers()) {
        FilterKernel k(member, 2, 2048);
        // The impulse leaves energy in the filters, which would ring on into the second render if
        // clear missed any of it.
        k.buffers.in[0][0] = k.buffers.in[1][0] = 1.0f;  // an impulse, then silence
        k.renderAll();
        // Called directly because nothing renders at the same time. While another thread renders,
        // the clear goes through the kernel's hand-off instead.
        k.dsp->clear();
        k.buffers.fill(0.0f);
        k.renderAll();
        // The tolerance is 0: a single leftover bit of filter memory in the output fails the
        // check.
        EXPECT_TRUE(SignalAnalysis::isSilent(k.buffers.out[0], 0.0)) << member.name;
        EXPECT_TRUE(SignalAnalysis::isSilent(k.buffers.out[1], 0.0)) << member.name;
    }
}

// Every member at each parameter's minimum, maximum and default, then at random values every 8 to 64 frames,
// on noise, a sine, an impulse and silence, at three rates and on one to three channels: nothing that is not a
// finite, normal number comes out, and the third channel equals the second.
TEST(SXFilterKernels, GridOfValuesSignalsRatesAndChannelsStaysClean) {
    enum class Signal { noise, sine, impulse, silence };
    for (const auto& member : filterKernelMembers()) {
        for (double rate : {44100.0, 48000.0, 96000.0}) {
            for (int channels : {1, 2, 3}) {
                for (Signal signal : {Signal::noise, Signal::sine, Signal::impulse, Signal::silence}) {
                    constexpr UInt32 kFrames = 4096;
                    FilterKernel k(member, channels, kFrames, rate);
                    // A fixed seed for each combination makes a failure come back with the same
                    // values.
                    std::minstd_rand random(11);
                    for (std::size_t f = 0; f < kFrames; ++f) {
                        float x = 0;
                        if (signal == Signal::noise) x = std::uniform_real_distribution<float>(-1, 1)(random);
                        if (signal == Signal::sine) x = float(std::sin(2 * 3.141592653589793 * 440 * double(f) / rate));
                        if (signal == Signal::impulse) x = f == 0 ? 1.0f : 0.0f;
                        // All channels carry the same signal, which the comparison of the third
                        // channel with the second relies on.
                        for (auto& channel : k.buffers.in) channel[f] = x;
                    }
                    // Applies one choice, such as the lower bound, to each parameter at once. The
                    // values jump, so the next slice runs wholly at that choice.
                    const auto setAll = [&](auto pick) {
                        for (AUParameterAddress a = 0; a < member.parameters.size(); ++a)
                            k.dsp->setParameter(a, pick(member.parameters[a]), true);
                    };
                    uint32_t frame = 0;
                    setAll([](const SXFilterParameter& p) { return p.lower; });
                    // Three slices of 256 frames use up 768 frames and leave 3328 for the random
                    // part. The filter's memory is carried across, so the jumps between extremes
                    // are tested as well.
                    k.render(frame, 256), frame += 256;
                    setAll([](const SXFilterParameter& p) { return p.upper; });
                    k.render(frame, 256), frame += 256;
                    setAll([](const SXFilterParameter& p) { return p.defaultValue; });
                    k.render(frame, 256), frame += 256;
                    std::uniform_int_distribution<uint32_t> gap(8, 64);
                    while (frame < kFrames) {
                        for (AUParameterAddress a = 0; a < member.parameters.size(); ++a) {
                            const SXFilterParameter& p = member.parameters[a];
                            // About half of the values jump and the rest ramp, so ramps are cut
                            // short or redirected while still under way.
                            k.dsp->setParameter(a, std::uniform_real_distribution<float>(p.lower, p.upper)(random),
                                                random() % 2 == 0);
                        }
                        // The last gap is shortened to what is left and may be under 8 frames.
                        // Slices start at odd positions too, so a slice need not begin on a ramp
                        // step.
                        const uint32_t count = std::min(gap(random), kFrames - frame);
                        k.render(frame, count);
                        frame += count;
                    }
                    for (const auto& channel : k.buffers.out) {
                        for (float v : channel) {
                            // Zero passes, while infinities, NaN and subnormals fail. The first
                            // bad sample ends the whole test, and its message names the member,
                            // rate and channel count.
                            ASSERT_TRUE(std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL)
                                << member.name << " at " << rate << " on " << channels << " channels: " << v;
                        }
                    }
                    if (channels == 3) {
                        EXPECT_EQ(k.buffers.out[2], k.buffers.out[1]) << member.name;
                    }
                }
            }
        }
    }
}
