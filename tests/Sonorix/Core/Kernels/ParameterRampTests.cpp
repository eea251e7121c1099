/*
 * Drives two parameter smoothers and compares what they return with hand-computed curves. One
 * works from absolute sample times: a target is set first, and the first valueAtSample call after
 * that fixes where the ramp begins. The other counts frames down, so each getAndStep returns a
 * value and moves on, while get reads the current value without moving. Most comparisons are
 * exact, so the order of float operations in the expected values matters as much as the formula.
 */
#include "ParameterRamper.h"
#include "SXLinearParameterRamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// --- The newer family: SXLinearParameterRamp ---

// The value the linear ramp must produce, in its own single-precision arithmetic.
float linearValue(float start, float target, int64_t elapsed, int64_t duration) {
    // Both counts become floats before the division; as integers 333 / 1000 would give 0. The
    // tests compare with EXPECT_EQ, so rearranging this formula or computing it in double could
    // fail them by a last bit.
    const float f = float(elapsed) / float(duration);
    return start + (target - start) * f;
}

TEST(LinearParameterRamp, StartsAtItsDefaultTenThousandSamplesLong) {
    SXLinearParameterRamp ramp(0.3f);
    EXPECT_EQ(ramp.getValue(), 0.3f);
    EXPECT_EQ(ramp.getTarget(), 0.3f);
    EXPECT_EQ(ramp.getStartValue(), 0.3f);
    EXPECT_EQ(ramp.getDurationInSamples(), 10000);
    EXPECT_EQ(ramp.getRampType(), 0);
    EXPECT_EQ(ramp.valueAtSample(123), 0.3f);
}

TEST(LinearParameterRamp, FollowsAStraightLineInSinglePrecision) {
    SXLinearParameterRamp ramp(0.25f);
    ramp.setDurationInSamples(1000);
    ramp.setTarget(0.8f, false);
    // A start other than 0 shows that the ramp measures from its first step and not from sample 0.
    // It also sets the start sample apart from the 0 that getStartSample must report once the ramp
    // is over.
    const int64_t start = 4096;
    struct Step {
        int64_t elapsed;
        float expected;
    };
    const std::vector<Step> steps = {
        {0, 0.25f},  // the first step begins the ramp where the value stands
        {8, linearValue(0.25f, 0.8f, 8, 1000)},
        {333, linearValue(0.25f, 0.8f, 333, 1000)},
        {500, linearValue(0.25f, 0.8f, 500, 1000)},
        {999, linearValue(0.25f, 0.8f, 999, 1000)},
        {1000, 0.8f},  // over: exactly the target
        {5000, 0.8f},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.elapsed);
        EXPECT_EQ(ramp.valueAtSample(start + s.elapsed), s.expected);
    }
    EXPECT_EQ(ramp.getStartSample(), 0);
}

TEST(LinearParameterRamp, ANewTargetHalfwayRestartsFromTheCurrentValue) {
    SXLinearParameterRamp ramp(0.0f);
    ramp.setDurationInSamples(100);
    ramp.setTarget(1.0f, false);
    // This call pins the ramp's beginning to sample 0. Without it the call at 50 would be the
    // first step and return 0 instead of 0.5.
    ramp.valueAtSample(0);
    const float halfway = ramp.valueAtSample(50);
    EXPECT_EQ(halfway, 0.5f);
    ramp.setTarget(0.0f, false);
    EXPECT_EQ(ramp.valueAtSample(60), halfway);  // new ramp from 0.5, not from the old start 0
    EXPECT_EQ(ramp.getStartValue(), halfway);
    // The second ramp began at sample 60, so 110 is 50 of its 100 samples: 0.5 + (0 - 0.5) * 0.5 =
    // 0.25. It ends at 160.
    EXPECT_EQ(ramp.valueAtSample(110), linearValue(halfway, 0.0f, 50, 100));
    EXPECT_EQ(ramp.valueAtSample(160), 0.0f);
}

TEST(LinearParameterRamp, ZeroDurationAndImmediateTargetsJump) {
    SXLinearParameterRamp ramp(0.0f);
    ramp.setDurationInSamples(0);
    // With a duration of 0 the target is reached by the first valueAtSample call, whereas an
    // immediate target already shows in getValue before any step.
    ramp.setTarget(0.7f, false);
    EXPECT_EQ(ramp.valueAtSample(10), 0.7f);

    SXLinearParameterRamp immediate(0.0f);
    immediate.setTarget(0.4f, true);
    EXPECT_EQ(immediate.getValue(), 0.4f);
    EXPECT_EQ(immediate.valueAtSample(1), 0.4f);
}

// --- The older family: ParameterRamper ---

TEST(ParameterRamper, StartRampWithNoFramesSetsTheValueAtOnce) {
    ParameterRamper ramper(0.2f);
    ramper.startRamp(0.9f, 0);
    EXPECT_EQ(ramper.getUIValue(), 0.9f);
    EXPECT_EQ(ramper.getAndStep(), 0.9f);
    EXPECT_EQ(ramper.internalData().samplesRemaining, 0u);
}

TEST(ParameterRamper, ALinearRampVisitsEveryStepThenHoldsTheGoal) {
    ParameterRamper ramper(0.0f);
    ramper.startRamp(1.0f, 4);
    // With offset 0 the first value is the start and the last before the goal is at t = 3/4.
    const std::vector<float> expected = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ramper.getAndStep(), expected[i]);
    }
}

TEST(ParameterRamper, AnOffsetSkipsTheFirstFramesOfARamp) {
    ParameterRamper ramper(0.0f);
    ramper.setOffset(10);
    ramper.startRamp(1.0f, 100);
    // The offset is taken off the count: 100 - 10 leaves 90 frames, and the position is (100 - 90)
    // / 100 = 0.1.
    EXPECT_EQ(ramper.internalData().samplesRemaining, 90u);
    EXPECT_EQ(ramper.getAndStep(), float(100 - 90) / 100.0f);  // the first value is at t = 0.1
    // Starts at 1 because the getAndStep above has already used one of the 90 frames.
    int frames = 1;
    while (ramper.internalData().samplesRemaining > 0) {
        ramper.getAndStep();
        ++frames;
    }
    EXPECT_EQ(frames, 90);
    EXPECT_EQ(ramper.getAndStep(), 1.0f);
}

TEST(ParameterRamper, AnOffsetAsLongAsTheRampEndsItAtOnceInsteadOfWrapping) {
    ParameterRamper ramper(0.0f);
    ramper.setOffset(20);
    ramper.startRamp(1.0f, 10);
    EXPECT_EQ(ramper.internalData().samplesRemaining, 0u);
    EXPECT_EQ(ramper.getAndStep(), 1.0f);
    // The offset of 20 is still set and exceeds these 5 frames too. In unsigned arithmetic 5 - 20
    // would wrap to a count of over four billion, so the count must stop at 0 on this path as
    // well.
    ramper.setUIValue(0.5f);
    ramper.dezipperCheck(5);
    EXPECT_EQ(ramper.internalData().samplesRemaining, 0u);
}

TEST(ParameterRamper, TaperAndSkewShapeTheCurve) {
    struct Case {
        float taper, skew, expectedAtHalf;
    };
    // At t = 0.5 from 0 to 1: the first curve gives t^p, the second 1 − |t − 1|^(1/p); skew blends them.
    const double second = 1.0 - std::pow(0.5, 0.5);
    // With taper 2 the second curve gives 1 - 0.7071 = 0.2929 at the middle, so a skew of 0.5
    // expects 0.125 + 0.1464 = 0.2714. With taper 1 both curves are the same straight line and
    // skew makes no difference.
    const std::vector<Case> cases = {
        {1.0f, 0.0f, 0.5f},
        {1.0f, 1.0f, 0.5f},
        {1.0f, 0.5f, 0.5f},
        {2.0f, 0.0f, 0.25f},
        {2.0f, 1.0f, float(second)},
        {2.0f, 0.5f, float(0.5 * 0.25 + 0.5 * second)},
        {-2.0f, 0.0f, 0.25f},  // the magnitude of the taper counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "taper " << c.taper << " skew " << c.skew);
        ParameterRamper ramper(0.0f);
        ramper.setTaper(c.taper);
        ramper.setSkew(c.skew);
        ramper.startRamp(1.0f, 100);
        for (int i = 0; i < 50; ++i) ramper.getAndStep();
        EXPECT_NEAR(ramper.get(), c.expectedAtHalf, 1e-6);
    }
}

TEST(ParameterRamper, ARampThatInterruptsAnotherGoesOnFromTheValueReached) {
    ParameterRamper ramper(0.0f);
    ramper.startRamp(1.0f, 100);
    // Thirty of 100 steps bring the value to 0.3. The new ramp has not stepped yet, so get returns
    // its start, which must be that 0.3.
    for (int i = 0; i < 30; ++i) ramper.getAndStep();
    ramper.startRamp(0.5f, 10);
    EXPECT_FLOAT_EQ(ramper.get(), 0.3f);  // not from the 1 asked for before
}

TEST(ParameterRamper, ChangesFromOtherThreadsMoveTheValueAtOnceAndHoldWhileTheCountRunsDown) {
    ParameterRamper ramper(0.0f);
    ramper.setUIValue(0.8f);
    // setUIValue only records the change; this check notices it and loads the count. The value
    // does not glide during those 50 frames.
    ramper.dezipperCheck(50);
    EXPECT_EQ(ramper.internalData().samplesRemaining, 50u);
    EXPECT_EQ(ramper.getAndStep(), 0.8f);
    EXPECT_EQ(ramper.getAndStep(), 0.8f);
    // No further change: a second check leaves the count alone.
    ramper.dezipperCheck(50);
    // 50 less the two getAndStep calls; a check that reloaded the count would show 50 again.
    EXPECT_EQ(ramper.internalData().samplesRemaining, 48u);
    // Without ramp frames the change ends the count.
    ramper.setUIValue(0.1f);
    ramper.dezipperCheck(0);
    EXPECT_EQ(ramper.internalData().samplesRemaining, 0u);
    EXPECT_EQ(ramper.getAndStep(), 0.1f);
}

TEST(ParameterRamper, SettersStoreClampCountAndResetClearsTheCounters) {
    ParameterRamper ramper(0.5f);
    ramper.setSkew(2.0f);
    EXPECT_EQ(ramper.getSkew(), 1.0f);
    ramper.setSkew(-1.0f);
    EXPECT_EQ(ramper.getSkew(), 0.0f);
    ramper.setTaper(3.0f);
    EXPECT_EQ(ramper.getTaper(), 3.0f);
    // Two setSkew calls and one setTaper make 3: a clamped value counts as a change too.
    // dezipperCheck then brings updateCounter level with changeCounter, which marks the changes as
    // seen.
    EXPECT_EQ(ramper.internalData().changeCounter.load(), 3);
    ramper.dezipperCheck(0);
    EXPECT_EQ(ramper.internalData().updateCounter, 3);
    ramper.reset();
    EXPECT_EQ(ramper.internalData().changeCounter.load(), 0);
    EXPECT_EQ(ramper.internalData().updateCounter, 0);
}

TEST(ParameterRamper, ValuesNeverBecomeNaNBeforeAnyRamp) {
    ParameterRamper ramper(0.6f);
    EXPECT_EQ(ramper.get(), 0.6f);
    ramper.setImmediate(0.2f);
    EXPECT_EQ(ramper.get(), 0.2f);
    ramper.setUIValue(0.9f);
    ramper.init();
    EXPECT_EQ(ramper.getAndStep(), 0.9f);
}

}  // namespace
