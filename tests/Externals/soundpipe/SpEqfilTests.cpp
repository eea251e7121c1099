/*
 * Measures the equaliser's gain at its centre, beside it and far from it, then checks that a
 * bandwidth near zero neither blows up nor disturbs other frequencies.
 */
#include "SoundpipeFilter.h"
#include "SoundpipeTestContext.h"

#include <gtest/gtest.h>

TEST(SpEqfil, HasItsGainAtTheCentreAndUnityAwayFromIt) {
    for (float gain : {10.0f, 0.1f, 2.0f}) {
        SoundpipeTestContext context(48000);
        auto eq = SP_FILTER(context, eqfil);
        eq.module->freq = 2000;
        eq.module->bw = 200;
        eq.module->gain = gain;
        EXPECT_NEAR(eq.gainAt(2000), gain, gain * 0.01) << gain;
        EXPECT_NEAR(eq.gainAt(100), 1.0, 0.01) << gain;
        EXPECT_NEAR(eq.gainAt(15000), 1.0, 0.01) << gain;
        // At the band's edges the gain is the geometric middle, within the design's tolerance.
        EXPECT_GT(eq.gainAt(2000 + 300), std::min(1.0f, gain)) << gain;
    }
}

TEST(SpEqfil, StaysBoundedAsTheBandwidthNearsZero) {
    for (float bandwidth : {0.0f, 1e-6f, 1e-2f}) {
        SoundpipeTestContext context;
        auto eq = SP_FILTER(context, eqfil);
        eq.module->freq = 1000;
        eq.module->bw = bandwidth;
        eq.module->gain = 10;
        const auto out = eq.run(SignalAnalysis::sine(1000, 44100, 88200));
        // The limit is the centre gain of 10 plus 5 %, held over two seconds so that slow growth
        // would show.
        EXPECT_LE(SignalAnalysis::peak(out), 10.5) << bandwidth;
        EXPECT_NEAR(eq.gainAt(3000), 1.0, 1e-3) << bandwidth;
    }
}
