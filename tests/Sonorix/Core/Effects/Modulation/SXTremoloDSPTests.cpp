#include "SXTremoloDSP.h"

#include "KernelBuffers.h"
#include "SXTable.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

// A kernel made by its factory, given a table the way its unit does (set up, then every value), with render
// resources allocated afterwards so that the oscillator reads the table. Input: a constant 1 on every channel.
struct TremoloKernel {
    explicit TremoloKernel(int channels, UInt32 frames, std::optional<SXTableType> shape = SXTableType::positiveSine,
                           int64_t tableSize = 4096)
        : dsp(static_cast<SXTremoloDSP*>(createTremoloDSP(channels, 44100))), buffers(UInt32(channels), frames) {
        if (shape) {
            SXTable table(*shape, 0, tableSize);
            dsp->setupWaveform(uint32_t(table.count()));
            for (int64_t i = 0; i < table.count(); ++i) dsp->setWaveformValue(uint32_t(i), table[i]);
        }
        dsp->init(channels, 44100);
        buffers.fill(1.0f);
        dsp->setBuffers(buffers.inList(), buffers.outList());
    }
    void render(uint32_t from, uint32_t count) { dsp->process(count, from); }
    void renderAll() { render(0, UInt32(buffers.in[0].size())); }
    float out(int channel, std::size_t frame) const { return buffers.out[std::size_t(channel)][frame]; }
    const std::vector<float>& out(int channel) const { return buffers.out[std::size_t(channel)]; }

    std::unique_ptr<SXTremoloDSP> dsp;
    KernelBuffers buffers;
};

TEST(SXTremoloDSP, DepthZeroLeavesTheSignalBitForBit) {
    for (int channels : {1, 2, 3}) {
        TremoloKernel k(channels, 4096);
        for (auto& channel : k.buffers.in)
            for (std::size_t f = 0; f < channel.size(); ++f) channel[f] = std::sin(float(f) * 0.11f) * 0.77f;
        k.dsp->setParameter(SXTremoloDSP::depthAddress, 0, true);
        k.renderAll();
        EXPECT_EQ(k.buffers.out, k.buffers.in) << channels << " channels";
    }
}

// At depth 0 the input passes while the oscillator moves on one step per channel and frame, exactly as a kernel
// that reads it (depth 1) moves, whatever the segments' lengths and offsets.
TEST(SXTremoloDSP, AtDepthZeroTheOscillatorKeepsThePhaseItWouldHaveReading) {
    for (int channels : {1, 2, 3}) {
        TremoloKernel still(channels, 4096), reading(channels, 4096);
        for (auto& channel : still.buffers.in)
            for (std::size_t f = 0; f < channel.size(); ++f) channel[f] = std::sin(float(f) * 0.37f);
        still.dsp->setParameter(SXTremoloDSP::depthAddress, 0, true);
        for (uint32_t from = 0, step = 1; from < 4096; from += step, step = step * 3 % 61 + 1) {
            const uint32_t count = std::min<uint32_t>(step, 4096 - from);
            still.render(from, count);
            reading.render(from, count);
            ASSERT_EQ(still.dsp->oscillator()->lphs, reading.dsp->oscillator()->lphs) << channels << " channels";
        }
        EXPECT_EQ(still.buffers.out, still.buffers.in) << channels << " channels";
    }
}

// The kernel reads its oscillator a row of steps at a time; each sample must be bit for bit what one step per
// channel and frame, in that order, gives, however many channels share the rows and wherever the calls end.
TEST(SXTremoloDSP, EverySampleTakesItsOwnStepOfTheOscillatorInOrder) {
    for (int channels : {1, 2, 9}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        TremoloKernel k(channels, 2000);
        for (int c = 0; c < channels; ++c)
            for (std::size_t f = 0; f < 2000; ++f) k.buffers.in[c][f] = std::sin(float(f) * 0.05f + float(c));
        k.dsp->setParameter(SXTremoloDSP::frequencyAddress, 7, true);
        k.dsp->setParameter(SXTremoloDSP::depthAddress, 0.6f, true);
        sp_data* sp = nullptr;
        sp_create(&sp);
        sp->sr = 44100;
        sp_osc* reference = nullptr;
        sp_osc_create(&reference);
        sp_osc_init(sp, reference, const_cast<sp_ftbl*>(k.dsp->table()), 0);
        reference->freq = 3.5f;
        reference->amp = 0.6f;
        for (uint32_t from = 0, step = 1; from < 2000; from += step, step = step * 7 % 97 + 1)
            k.render(from, std::min<uint32_t>(step, 2000 - from));
        std::vector<std::vector<float>> expected = k.buffers.in;
        for (std::size_t f = 0; f < 2000; ++f)
            for (int c = 0; c < channels; ++c) {
                float m = 0;
                sp_osc_compute(sp, reference, nullptr, &m);
                expected[c][f] = float((1.0 - double(m)) * double(k.buffers.in[c][f]));
            }
        EXPECT_EQ(k.buffers.out, expected);
        sp_osc_destroy(&reference);
        sp_destroy(&sp);
    }
}

// The gain is 1 - depth x (0.5 + 0.5 sine): it swings between 1 - depth and 1 at the frequency parameter on a
// stereo stream, the oscillator stepping once per channel and frame.
TEST(SXTremoloDSP, GainSwingsByTheDepthAtTheFrequency) {
    struct Case {
        float frequency, depth;
    };
    for (auto c : {Case{10, 1}, Case{4, 0.5f}, Case{25, 0.25f}, Case{10, 0.8f}}) {
        TremoloKernel k(2, 88200);
        k.dsp->setParameter(SXTremoloDSP::frequencyAddress, c.frequency, true);
        k.dsp->setParameter(SXTremoloDSP::depthAddress, c.depth, true);
        k.renderAll();
        for (int channel : {0, 1}) {
            const auto& out = k.out(channel);
            EXPECT_NEAR(*std::min_element(out.begin(), out.end()), 1 - c.depth, 1e-3) << c.frequency << " Hz";
            EXPECT_NEAR(*std::max_element(out.begin(), out.end()), 1, 1e-3) << c.frequency << " Hz";
            std::vector<float> swing(out.size());
            std::transform(out.begin(), out.end(), swing.begin(), [&](float v) { return v - (1 - c.depth / 2); });
            EXPECT_NEAR(SignalAnalysis::dominantFrequency(swing, 44100, 1, 200, 1 << 17), c.frequency, 0.1)
                << c.frequency << " Hz, channel " << channel;
            EXPECT_NEAR(SignalAnalysis::toneAmplitude(swing, c.frequency, 44100), c.depth / 2, 2e-3);
        }
        // The channels take successive oscillator values, so channel 1 runs a step ahead of channel 0.
        EXPECT_NE(k.out(0, 1000), k.out(1, 1000));
    }
}

// Frequency 0 holds the oscillator on entry 0 of the table (0.5): the output is 1 - 0.5 x depth, so the depth ramp
// shows directly. Changes take effect at every eighth frame only.
TEST(SXTremoloDSP, DepthChangesRampLinearlyInEightFrameSteps) {
    struct Case {
        std::optional<float> rampSeconds;  // none: the kernel's own 10000 samples
        int64_t duration;
    };
    for (auto c : {Case{std::nullopt, 10000}, Case{0.5f, 22050}, Case{0.1f, 4410}}) {
        TremoloKernel k(2, 30000);
        k.dsp->setParameter(SXTremoloDSP::frequencyAddress, 0, true);
        if (c.rampSeconds) k.dsp->setParameter(SXTremoloDSP::rampDurationAddress, *c.rampSeconds, false);
        EXPECT_EQ(k.dsp->depthRamp().getDurationInSamples(), c.duration);
        EXPECT_EQ(k.dsp->frequencyRamp().getDurationInSamples(), c.duration);
        k.dsp->setParameter(SXTremoloDSP::depthAddress, 0, false);
        k.renderAll();
        for (int64_t frame : {int64_t(0), int64_t(7), int64_t(8), int64_t(13), c.duration / 2, c.duration - 1}) {
            const double depth = 1.0 - double(frame / 8 * 8) / double(c.duration);
            EXPECT_NEAR(k.out(0, std::size_t(frame)), 1 - 0.5 * depth, 1e-5) << "frame " << frame;
        }
        EXPECT_EQ(k.out(0, std::size_t(c.duration + 8)), 1.0f);
        EXPECT_EQ(k.out(1, 29999), 1.0f);
    }
}

TEST(SXTremoloDSP, ParametersReadTheirTargetsUntilTheNextStep) {
    struct Case {
        AUParameterAddress address;
        float initial;
    };
    for (auto c : {Case{SXTremoloDSP::frequencyAddress, 10}, Case{SXTremoloDSP::depthAddress, 1}}) {
        TremoloKernel k(2, 16);
        EXPECT_EQ(k.dsp->getParameter(c.address), c.initial);
        k.dsp->setParameter(c.address, 250, false);  // no clamping
        EXPECT_EQ(k.dsp->getParameter(c.address), c.initial);
        k.render(1, 1);  // not a multiple of 8: no step
        EXPECT_EQ(k.dsp->getParameter(c.address), c.initial);
        k.render(8, 1);
        EXPECT_EQ(k.dsp->getParameter(c.address), 250);
        k.dsp->setParameter(c.address, 3, true);
        EXPECT_EQ(k.dsp->getParameter(c.address), 3);
    }
    TremoloKernel k(2, 16);
    EXPECT_EQ(k.dsp->getParameter(SXTremoloDSP::rampDurationAddress), 0);
    EXPECT_EQ(k.dsp->getParameter(7), 0);
    k.dsp->setParameter(7, 5, true);  // unknown addresses do nothing
    EXPECT_EQ(k.dsp->getParameter(SXTremoloDSP::depthAddress), 1);
}

TEST(SXTremoloDSP, AStoppedKernelPassesItsInputAndFreezesTheOscillator) {
    TremoloKernel k(2, 4096);
    k.render(0, 1000);
    const auto phase = k.dsp->oscillator()->lphs;
    k.dsp->stop();
    EXPECT_FALSE(k.dsp->isPlaying());
    k.render(1000, 2000);
    for (std::size_t f = 1000; f < 3000; ++f) ASSERT_EQ(k.out(0, f), 1.0f) << f;
    EXPECT_EQ(k.dsp->oscillator()->lphs, phase);
    k.dsp->start();
    k.render(3000, 1);
    EXPECT_NE(k.dsp->oscillator()->lphs, phase);  // resumes where it stopped
}

// Without a table (or with an empty one) the kernel must not modulate by a table it does not have.
TEST(SXTremoloDSP, WithoutATableTheInputPassesThrough) {
    struct Case {
        const char* what;
        std::optional<SXTableType> shape;
        int64_t size;
    };
    for (auto c : {Case{"no table", std::nullopt, 0}, Case{"an empty table", SXTableType::positiveSine, 0}}) {
        TremoloKernel k(2, 512, c.shape, c.size);
        for (auto& channel : k.buffers.in)
            for (std::size_t f = 0; f < channel.size(); ++f) channel[f] = float(f) / 512.0f;
        k.renderAll();
        EXPECT_EQ(k.buffers.out, k.buffers.in) << c.what;
    }
}

TEST(SXTremoloDSP, AllocationRestartsTheOscillatorOnTheTableOfThatTime) {
    TremoloKernel k(2, 64, std::nullopt);
    EXPECT_EQ(k.dsp->tableSize(), 4096u);
    k.dsp->setupWaveform(8);
    for (uint32_t i = 0; i < 8; ++i) k.dsp->setWaveformValue(i, 0.25f);
    k.dsp->setWaveformValue(8, 99);  // beyond the table: ignored
    EXPECT_EQ(k.dsp->tableSize(), 8u);
    k.dsp->init(2, 44100);
    EXPECT_EQ(k.dsp->oscillator()->tbl, k.dsp->table());
    EXPECT_EQ(k.dsp->oscillator()->lphs, 0);
    k.render(0, 64);
    EXPECT_FLOAT_EQ(k.out(0, 10), 0.75f);  // 1 - 0.25
    k.dsp->init(2, 44100);
    EXPECT_EQ(k.dsp->oscillator()->lphs, 0);
}

// While the kernel renders, a new table is filled on the caller's thread and taken into use whole at the start
// of the render thread's next cycle.
TEST(SXTremoloDSP, ATableSetUpWhileRenderingIsSwappedInWholeAtTheNextCycle) {
    TremoloKernel k(2, 64);
    k.dsp->handOff().setRendering(true);
    const sp_ftbl* before = k.dsp->table();
    k.dsp->setupWaveform(8);
    for (uint32_t i = 0; i < 8; ++i) {
        k.dsp->setWaveformValue(i, 0.25f);
        ASSERT_EQ(k.dsp->table(), before) << i;
    }
    AudioTimeStamp ts{};
    k.dsp->processWithEvents(&ts, 64, nullptr);
    ASSERT_NE(k.dsp->table(), before);
    EXPECT_EQ(k.dsp->table()->size, 8u);
    EXPECT_EQ(k.dsp->oscillator()->tbl, k.dsp->table());
    EXPECT_FLOAT_EQ(k.out(0, 10), 0.75f);  // 1 - 0.25
}

}  // namespace
