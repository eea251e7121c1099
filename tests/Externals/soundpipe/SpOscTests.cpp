/*
 * Tests the table oscillator's pitch, level, start phase and behaviour at extremes. SineOscillator
 * bundles a sine table with an oscillator reading it, and successive render calls continue the
 * same phase. Frequency and amplitude are plain fields that tests change between calls. The last
 * test runs two equal oscillators side by side, one by blocks and one by samples, and compares
 * them exactly.
 */
#include "SignalAnalysis.h"
#include "SoundpipeTestContext.h"
#include "soundpipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct SineOscillator {
    // The table has to exist and be filled before the oscillator is initialised with it.
    SineOscillator(sp_data* sp, size_t tableSize, float phase = 0.0f) : sp(sp) {
        sp_ftbl_create(sp, &table, tableSize);
        sp_gen_sine(sp, table);
        sp_osc_create(&osc);
        sp_osc_init(sp, osc, table, phase);
    }
    // The oscillator goes first because it holds a pointer to the table.
    ~SineOscillator() {
        sp_osc_destroy(&osc);
        sp_ftbl_destroy(&table);
    }
    std::vector<float> render(size_t frames) {
        std::vector<float> out(frames);
        for (auto& v : out) sp_osc_compute(sp, osc, nullptr, &v);
        return out;
    }

    // Borrowed from the test's context, which must outlive this object; the table and the
    // oscillator are owned.
    sp_data* sp;
    sp_ftbl* table = nullptr;
    sp_osc* osc = nullptr;
};

}  // namespace

TEST(SpOsc, InitSetsTheDocumentedDefaults) {
    SoundpipeTestContext context;
    SineOscillator sine(context.sp, 4096);
    EXPECT_FLOAT_EQ(sine.osc->freq, 440.0f);
    EXPECT_FLOAT_EQ(sine.osc->amp, 0.2f);
    // Pointer equality: the oscillator refers to the caller's table and makes no copy.
    EXPECT_EQ(sine.osc->tbl, sine.table);
}

TEST(SpOsc, SineTableGivesTheFrequencyAndAmplitudeAsked) {
    struct Case {
        int sampleRate;
        size_t tableSize;
        float freq;
        float amp;
    };
    const Case cases[] = {
        {44100, 4096, 440.0f, 0.2f},
        {48000, 8192, 1000.0f, 1.0f},
        {44100, 4096, 10.0f, 0.5f},
        {96000, 256, 5000.0f, 0.8f},
        {44100, 1000, 220.0f, 0.3f},    // not a power of two
        {44100, 4096, -440.0f, 0.2f},   // runs backwards: same pitch
    };
    for (const auto& c : cases) {
        SoundpipeTestContext context(c.sampleRate);
        SineOscillator sine(context.sp, c.tableSize);
        sine.osc->freq = c.freq;
        sine.osc->amp = c.amp;
        const auto out = sine.render(static_cast<size_t>(c.sampleRate) * 2);
        // A negative frequency reads the table backwards, which sounds at the same pitch, so its
        // magnitude is what the spectrum shows.
        const double f = std::abs(c.freq);
        // The allowance has a fixed and a relative part: 0.051 Hz at 10 Hz and 0.15 Hz at 1000 Hz.
        EXPECT_NEAR(SignalAnalysis::dominantFrequency(out, c.sampleRate), f, 0.05 + f * 1e-4)
            << c.sampleRate << " Hz, table " << c.tableSize << ", " << c.freq << " Hz";
        EXPECT_NEAR(SignalAnalysis::toneAmplitude(out, f, c.sampleRate), c.amp, c.amp * 2e-3)
            << c.sampleRate << " Hz, table " << c.tableSize << ", " << c.freq << " Hz";
        // Reading between table points must not overshoot the sine.
        EXPECT_LE(SignalAnalysis::peak(out), c.amp * 1.0001);
    }
}

TEST(SpOsc, StartPhaseIsTheMagnitudeOfIphsInCycles) {
    SoundpipeTestContext context;
    struct Case {
        float iphs;
        float first;
    };
    // A quarter cycle starts at sin(pi / 2) = 1, and 1.25 wraps to the same place. For -0.25 a
    // signed phase would start at -1, so the expected 1 shows that the sign is dropped.
    for (const Case c : {Case{0.0f, 0.0f}, Case{0.25f, 1.0f}, Case{-0.25f, 1.0f}, Case{0.75f, -1.0f}, Case{1.25f, 1.0f}}) {
        SineOscillator sine(context.sp, 4096, c.iphs);
        sine.osc->amp = 1.0f;
        EXPECT_NEAR(sine.render(1)[0], c.first, 1e-6) << c.iphs;
    }
}

TEST(SpOsc, FrequencyFollowsTheContextRateNotTheRateTheTableWasMadeAt) {
    SoundpipeTestContext context(44100);
    SineOscillator sine(context.sp, 4096);
    // Changed after init on purpose: an increment still based on 44100 would measure about 1088
    // Hz.
    context.sp->sr = 48000;
    sine.osc->freq = 1000.0f;
    sine.osc->amp = 1.0f;
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(sine.render(96000), 48000), 1000.0, 0.1);
}

TEST(SpOsc, FrequencyMayChangeEverySample) {
    SoundpipeTestContext context;
    SineOscillator sine(context.sp, 4096);
    sine.osc->amp = 1.0f;
    sine.osc->freq = 100.0f;
    const auto low = sine.render(44100);
    sine.osc->freq = 300.0f;
    // The phase goes on from where the first render ended. The steepest step of a 300 Hz sine,
    // about 0.043 per sample, therefore limits the difference between the two neighbouring
    // samples.
    const auto high = sine.render(44100);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(low, 44100), 100.0, 0.1);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(high, 44100), 300.0, 0.1);
    // No jump where the frequency changed: the phase runs on.
    EXPECT_LT(std::abs(high[0] - low.back()), 2 * std::numbers::pi * 300 / 44100 * 1.01);
}

TEST(SpOsc, ExtremeFrequenciesWrapInsteadOfOverflowing) {
    SoundpipeTestContext context;
    SineOscillator sine(context.sp, 4096);
    sine.osc->amp = 1.0f;
    // At 1e9 Hz the phase advances by more than 22000 cycles per sample, and infinity and NaN have
    // no usable increment at all. The oscillator is reused, so each case starts from the phase the
    // last one left.
    for (float f : {1.0e9f, -1.0e9f, INFINITY, NAN}) {
        sine.osc->freq = f;
        for (float v : sine.render(64)) ASSERT_TRUE(std::isfinite(v) && std::abs(v) <= 1.0f) << f;
    }
}

TEST(SpOsc, WithoutATableItOutputsSilence) {
    SoundpipeTestContext context;
    sp_osc* osc = nullptr;
    sp_osc_create(&osc);
    sp_osc_init(context.sp, osc, nullptr, 0.0f);
    // Starts nonzero so that silence has to be written, not merely left alone.
    float out = 1.0f;
    EXPECT_EQ(sp_osc_compute(context.sp, osc, nullptr, &out), SP_OK);
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(sp_osc_destroy(&osc), SP_OK);
    EXPECT_EQ(osc, nullptr);
}

// A block of computes must leave the outputs and the phase bit for bit where computes one by one leave them, on
// any table size, at any frequency (set between blocks), for any block length.
TEST(SpOsc, ABlockComputesExactlyWhatComputesOneByOneDo) {
    SoundpipeTestContext context;
    // Covers a power of two, a size that is not one, and the smallest possible table.
    for (size_t tableSize : {size_t(4096), size_t(1000), size_t(1)}) {
        SCOPED_TRACE(tableSize);
        SineOscillator byBlock(context.sp, tableSize, 0.3f), bySample(context.sp, tableSize, 0.3f);
        for (float freq : {5.0f, -300.0f, 1.0e9f, 17.5f}) {
            // A count of 0 must succeed and leave the phase untouched.
            for (uint32_t count : {0u, 1u, 7u, 100u}) {
                // Neither oscillator is reset between blocks, so a difference in phase would carry
                // into every later comparison.
                byBlock.osc->freq = bySample.osc->freq = freq;
                byBlock.osc->amp = bySample.osc->amp = 0.8f;
                std::vector<float> block(count);
                ASSERT_EQ(sp_osc_compute_block(context.sp, byBlock.osc, block.data(), count), SP_OK);
                ASSERT_EQ(block, bySample.render(count)) << freq << " Hz, " << count;
                // The outputs alone could hide a phase error, for instance with a one-entry table
                // or an empty block.
                ASSERT_EQ(byBlock.osc->lphs, bySample.osc->lphs) << freq << " Hz, " << count;
            }
        }
    }
}
