#include "FunctionTable.h"
#include "FunctionTableOscillator.h"
#include "JunoFilter.h"
#include "LowPassFilter2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace SonorixCore;

namespace {

// Steady-state gain of a filter for a sine at `hz`: ratio of output to input RMS after the transient.
template <typename Filter>
double gainAt(Filter& filter, double hz, double sampleRate = 44100.0) {
    const int frames = 44100;
    double in = 0.0, out = 0.0;
    for (int i = 0; i < frames; ++i) {
        const float x = float(std::sin(2.0 * M_PI * hz * i / sampleRate));
        const float y = filter.process(x);
        if (i >= frames / 2) {
            in += double(x) * x;
            out += double(y) * y;
        }
    }
    return std::sqrt(out / in);
}

} // namespace

TEST(FunctionTable, ShapesOfTheFills) {
    FunctionTable fresh;
    fresh.triangle(1.0f);
    ASSERT_EQ(fresh.length(), 2);
    EXPECT_EQ(fresh.data()[0], -1.0f);
    EXPECT_EQ(fresh.data()[1], 1.0f);

    FunctionTable long256;
    long256.init(256);
    long256.triangle(1.0f);
    EXPECT_FLOAT_EQ(long256.data()[0], -0.5f);
    EXPECT_FLOAT_EQ(long256.data()[128], 0.5f);

    FunctionTable sine;
    sine.sinusoid(1.0f);
    ASSERT_EQ(sine.length(), 256);
    EXPECT_FLOAT_EQ(sine.data()[64], 1.0f);
    EXPECT_NEAR(sine.interpolatedValue(0.25f + 1.0f), 1.0, 1e-7);    // wraps from above
    EXPECT_NEAR(sine.interpolatedValue(-0.25f), -1.0, 1e-7);         // and from below
    EXPECT_NEAR(sine.interpolatedValue(1.0f / 512.0f), 0.5 * sine.data()[1], 1e-7);   // halfway between entries
}

// A table sharing another's entries reads them without a copy; a write gives it its own and leaves the other.
TEST(FunctionTable, ASharedTableCopiesOnlyWhenWrittenTo) {
    FunctionTable sine;
    sine.sinusoid(1.0f);
    const FunctionTable& source = sine;
    for (int write = 0; write < 3; ++write) {
        FunctionTable sharing;
        sharing.shareContents(sine);
        ASSERT_EQ(sharing.length(), 256);
        EXPECT_EQ(static_cast<const FunctionTable&>(sharing).data(), source.data());
        if (write == 0) sharing.data()[64] = 7.0f;
        if (write == 1) sharing.triangle(1.0f);
        if (write == 2) sharing.sinusoid(2.0f);
        EXPECT_NE(static_cast<const FunctionTable&>(sharing).data(), source.data()) << "write " << write;
        EXPECT_FLOAT_EQ(source.data()[64], 1.0f) << "write " << write;
    }
}

TEST(FunctionTableOscillator, FiveHertzAtTheChunkRateTakes551Steps) {
    FunctionTableOscillator lfo;
    lfo.table().sinusoid(1.0f);
    lfo.init(44100.0 / 16.0, 5.0f, 256);
    EXPECT_EQ(lfo.table().length(), 256);   // the filled table survives init
    int wraps = 0, steps = 0;
    float previous = lfo.currentPhase();
    while (wraps < 4) {
        lfo.getSample();
        ++steps;
        if (lfo.currentPhase() < previous) ++wraps;
        previous = lfo.currentPhase();
    }
    EXPECT_NEAR(steps / 4.0, 551.25, 0.5);
}

TEST(LowPassFilter2, BoundsItsParameters) {
    LowPassFilter2 f;
    f.init(44100.0);
    f.setParameters(5.0, 50.0);
    EXPECT_EQ(f.lastCutoffHz, 12.0);
    EXPECT_EQ(f.lastResonance, 10.0);
    f.setParameters(1000.0, 0.0);
    EXPECT_EQ(f.lastResonance, 0.10000000149011612);
    // Above 0.495 × the rate the phase is capped: every such cutoff gives the same coefficients.
    LowPassFilter2 g;
    g.init(44100.0);
    g.setParameters(22000.0, 1.0);
    f.setParameters(30000.0, 1.0);
    EXPECT_EQ(f.b0, g.b0);
    EXPECT_EQ(f.a1, g.a1);
}

TEST(LowPassFilter2, Response) {
    // DC gain (b0 + b1 + b2) / (1 + a1 + a2) = 0.875 whatever the cutoff; below the cutoff the level is near
    // that, far above it the output falls by about 12 dB per octave.
    struct Case { double cutoff, resonance, hz, low, high; };
    const Case cases[] = {
        {1000, 0.5, 100, 0.85, 0.90},
        {1000, 0.5, 8000, 0.0, 0.03},
        {1000, 0.5, 16000, 0.0, 0.008},
        {4000, 0.5, 100, 0.85, 0.90},
    };
    for (const Case& c : cases) {
        LowPassFilter2 f;
        f.init(44100.0);
        f.setParameters(c.cutoff, c.resonance);
        const double dc = (f.b0 + f.b1 + f.b2) / (1.0 + f.a1 + f.a2);
        EXPECT_NEAR(dc, 0.875, 1e-9);
        const double g = gainAt(f, c.hz);
        EXPECT_GE(g, c.low) << c.cutoff << " Hz at " << c.hz;
        EXPECT_LE(g, c.high) << c.cutoff << " Hz at " << c.hz;
    }
}

TEST(LowPassFilter2, ALowerLinearResonanceRaisesThePeakNearTheCutoff) {
    // The linear value damps: the kernel stores 10^(-dB / 20), so more decibels give a smaller value.
    LowPassFilter2 soft, resonant;
    soft.init(44100.0);
    resonant.init(44100.0);
    soft.setParameters(2000.0, 1.0);
    resonant.setParameters(2000.0, 0.25);
    EXPECT_GT(gainAt(resonant, 2000.0), 2.0 * gainAt(soft, 2000.0));
}

TEST(JunoFilter, CutoffGlidesByATenthPerUpdate) {
    JunoFilter f;
    f.init(44100.0);
    f.setParameters(500.0, 1.0);
    EXPECT_EQ(f.lastCutoffHz, 500.0);
    const double want[] = {550.0, 595.0, 635.5};
    for (double w : want) {
        f.setParameters(1000.0, 1.0);
        EXPECT_NEAR(f.lastCutoffHz, w, 1e-9);
    }
}

TEST(JunoFilter, Response) {
    JunoFilter f;
    f.init(44100.0);
    for (int i = 0; i < 400; ++i) f.setParameters(1000.0, 0.5);   // let the smoothing arrive
    // First section 1 at DC, second 0.75.
    EXPECT_NEAR((f.b0 + f.b1 + f.b2) / (1.0 + f.a1 + f.a2), 1.0, 1e-9);
    EXPECT_NEAR((f.c0 + f.c1) / (1.0 + f.d1 + f.d2), 0.75, 1e-9);
    struct Case { double hz, low, high; };
    const Case cases[] = {{50, 0.70, 0.80}, {8000, 0.0, 0.003}};
    for (const Case& c : cases) {
        JunoFilter g;
        g.init(44100.0);
        for (int i = 0; i < 400; ++i) g.setParameters(1000.0, 0.5);
        const double gain = gainAt(g, c.hz);
        EXPECT_GE(gain, c.low) << c.hz;
        EXPECT_LE(gain, c.high) << c.hz;
    }
}
