#include "ADSREnvelope.h"
#include "AHDSHREnvelope.h"
#include "ExponentialSegmentGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace SonorixCore;

namespace {

// Steps a generator until its segment completes; returns the step count and the levels.
int stepsToComplete(ExponentialSegmentGenerator& g, std::vector<float>* levels = nullptr, int limit = 100000) {
    for (int n = 1; n <= limit; ++n) {
        bool done = false;
        const float v = g.step(done);
        if (levels) levels->push_back(v);
        if (done) return n;
    }
    return -1;
}

template <typename Envelope>
std::vector<float> run(Envelope& e, int steps) {
    std::vector<float> v;
    for (int i = 0; i < steps; ++i) v.push_back(e.step());
    return v;
}

} // namespace

TEST(ExponentialSegmentGenerator, SegmentsEndAfterTheirLength) {
    struct Case {
        const char* name;
        double start, target, curve;
        int length;
    };
    const Case cases[] = {
        {"straight rise", 0, 1, 0, 50},
        {"straight fall", 0.8, 0, 0, 27},
        {"gentle attack", 0, 1, 0.22313016014842982, 100},
        {"gentle decay", 1, 0.3, 0.0070834089290521185, 200},
        {"steep release", 0.6, 0, 1.588714923088849e-05, 64},
        {"steep attack", 0, 1, 0.99999, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExponentialSegmentGenerator g;
        g.reset(c.start, c.target, c.curve, c.length);
        std::vector<float> levels;
        const int steps = stepsToComplete(g, &levels);
        EXPECT_NEAR(steps, c.length, 1);   // floating-point rounding may shift the crossing by one step
        EXPECT_EQ(levels.back(), float(c.target));
        for (std::size_t i = 1; i < levels.size(); ++i) {
            if (c.target > c.start) {
                EXPECT_GE(levels[i], levels[i - 1]);
            } else {
                EXPECT_LE(levels[i], levels[i - 1]);
            }
        }
    }
}

TEST(ExponentialSegmentGenerator, CurvatureBendsTheSegment) {
    // Halfway through, a straight attack is at one half; the gentle curve is ahead of it (it aims beyond 1);
    // a decay with its tiny constant has fallen most of the way already.
    ExponentialSegmentGenerator straight, attack, decay;
    straight.reset(0, 1, 0, 100);
    attack.reset(0, 1, 0.22313016014842982, 100);
    decay.reset(1, 0, 0.0070834089290521185, 100);
    float s = 0, a = 0, d = 0;
    bool done;
    for (int i = 0; i < 50; ++i) {
        s = straight.step(done);
        a = attack.step(done);
        d = decay.step(done);
    }
    EXPECT_NEAR(s, 0.5f, 1e-6);
    const double m = std::exp(-std::log((1 + 0.22313016014842982) / 0.22313016014842982) / 100);
    EXPECT_NEAR(a, (1 + 0.22313016014842982) * (1 - std::pow(m, 50)), 1e-6);
    EXPECT_GT(a, 0.7f);
    EXPECT_LT(d, 0.1f);
}

TEST(ExponentialSegmentGenerator, HorizontalSegmentsCountOrHoldForever) {
    ExponentialSegmentGenerator g;
    g.reset(0.4, 0.4, 0, 5);
    EXPECT_EQ(stepsToComplete(g), 5);
    g.reset(0.4, 0.4, 0, -1);
    EXPECT_EQ(stepsToComplete(g, nullptr, 1000), -1);
    g.reset(0.4, 0.4, 0, 0);
    EXPECT_EQ(stepsToComplete(g), 1);
}

namespace {

struct AmpFixture {
    AHDSHREnvelopeParameters p;
    AHDSHREnvelope e{&p};
    AmpFixture(float attack, float hold, float decay, float sustain, float releaseHold, float release) {
        p.sampleRate = 2756.25f;   // one step per 16 frames at 44.1 kHz: damping of 27 steps
        p.attackSamples = attack;
        p.holdSamples = hold;
        p.decaySamples = decay;
        p.sustainFraction = sustain;
        p.releaseHoldSamples = releaseHold;
        p.releaseSamples = release;
        e.init(AHDSHREnvelope::kGentleCurves);
    }
};

} // namespace

TEST(AHDSHREnvelope, WalksEverySegmentInOrder) {
    AmpFixture f(10, 5, 20, 0.5f, 4, 30);
    EXPECT_TRUE(f.e.isIdle());
    f.e.start();
    struct Expect { int steps, segmentAfter; float levelAfter; };
    // attack 10 → hold 5 → decay 20 → sustain (endless) …
    const Expect phases[] = {{10, AHDSHREnvelope::kHold, 1.0f}, {5, AHDSHREnvelope::kDecay, 1.0f},
                             {20, AHDSHREnvelope::kSustain, 0.5f}, {100, AHDSHREnvelope::kSustain, 0.5f}};
    for (const Expect& x : phases) {
        const std::vector<float> v = run(f.e, x.steps);
        EXPECT_EQ(f.e.currentSegmentIndex(), x.segmentAfter);
        EXPECT_FLOAT_EQ(v.back(), x.levelAfter);
    }
    // … release hold 4 at the sustain level, then release 30 to silence and idle.
    f.e.release();
    EXPECT_EQ(f.e.currentSegmentIndex(), AHDSHREnvelope::kReleaseHold);
    std::vector<float> v = run(f.e, 4);
    EXPECT_FLOAT_EQ(v.back(), 0.5f);
    EXPECT_EQ(f.e.currentSegmentIndex(), AHDSHREnvelope::kRelease);
    v = run(f.e, 29);
    EXPECT_LT(v.back(), 0.01f);
    run(f.e, 2);   // the crossing may come one step late through rounding
    EXPECT_TRUE(f.e.isIdle());
}

TEST(AHDSHREnvelope, EmptySegmentsAreSkipped) {
    // No attack: start lands on the hold, at its own level 1.
    AmpFixture noAttack(0, 5, 20, 0.5f, 0, 10);
    noAttack.e.start();
    EXPECT_EQ(noAttack.e.currentSegmentIndex(), AHDSHREnvelope::kHold);
    EXPECT_FLOAT_EQ(noAttack.e.step(), 1.0f);
    // Nothing before sustain: start sounds the sustain level at once.
    AmpFixture allEmpty(0, 0, 0, 0.3f, 0, 0);
    allEmpty.e.start();
    EXPECT_EQ(allEmpty.e.currentSegmentIndex(), AHDSHREnvelope::kSustain);
    EXPECT_FLOAT_EQ(allEmpty.e.step(), 0.3f);
    // No release: idle at once.
    allEmpty.e.release();
    EXPECT_TRUE(allEmpty.e.isIdle());
}

TEST(AHDSHREnvelope, ReleaseDuringAttackStartsFromTheLevelReached) {
    AmpFixture f(100, 0, 0, 1.0f, 0, 40);
    f.e.start();
    const float reached = run(f.e, 30).back();
    ASSERT_GT(reached, 0.1f);
    ASSERT_LT(reached, 0.9f);
    f.e.release();
    const std::vector<float> v = run(f.e, 39);
    EXPECT_LT(v.front(), reached);
    EXPECT_GT(v.front(), reached * 0.8f);
    EXPECT_LT(v.back(), 0.001f);
    run(f.e, 2);   // the release lasts its length (give or take a rounding step) whatever the level
    EXPECT_TRUE(f.e.isIdle());
}

TEST(AHDSHREnvelope, RestartDampsInAStraightLineThenAttacks) {
    AmpFixture f(0, 0, 0, 0.8f, 0, 10);
    f.e.start();
    run(f.e, 3);
    f.e.restart();
    EXPECT_EQ(f.e.currentSegmentIndex(), AHDSHREnvelope::kDamping);
    const std::vector<float> v = run(f.e, 26);
    for (int i = 0; i < 26; ++i) EXPECT_NEAR(v[i], 0.8f * (1.0f - float(i + 1) / 27.0f), 1e-5) << i;
    run(f.e, 2);   // 27 steps, one more when rounding leaves the level a hair above 0
    EXPECT_NE(f.e.currentSegmentIndex(), AHDSHREnvelope::kDamping);
}

TEST(AHDSHREnvelope, ParameterChangesCountFromTheNextSegmentStart) {
    AmpFixture f(10, 0, 0, 1.0f, 0, 10);
    f.e.start();
    f.p.attackSamples = 40;
    f.e.updateParams();
    run(f.e, 11);
    EXPECT_GT(f.e.currentSegmentIndex(), AHDSHREnvelope::kAttack);   // the running attack kept its length
    f.e.reset();
    f.e.start();
    run(f.e, 10);
    EXPECT_EQ(f.e.currentSegmentIndex(), AHDSHREnvelope::kAttack);
}

TEST(ADSREnvelope, SegmentsAndZeroSustainRelease) {
    ADSREnvelopeParameters p;
    p.sampleRate = 2756.25f;
    p.attackSamples = 8;
    p.decaySamples = 16;
    p.sustainFraction = 0.0f;
    p.releaseSamples = 12;
    ADSREnvelope e{&p};
    e.init(ADSREnvelope::kGentleCurves);
    e.start();
    EXPECT_FLOAT_EQ(run(e, 8).back(), 1.0f);
    EXPECT_EQ(e.currentSegmentIndex(), ADSREnvelope::kDecay);
    EXPECT_FLOAT_EQ(run(e, 16).back(), 0.0f);
    EXPECT_EQ(e.currentSegmentIndex(), ADSREnvelope::kSustain);
    // With sustain 0 the release only counts its length at level 0.
    e.release();
    const std::vector<float> v = run(e, 12);
    for (float level : v) EXPECT_EQ(level, 0.0f);
    EXPECT_TRUE(e.isIdle());
}

// Two envelopes on one set of parameters (as a sampler's voices are) and the same two each on parameters of its
// own: the first is released early in its attack, the second late; each holds the level it left from, then
// falls from it.
TEST(AHDSHREnvelope, EnvelopesSharingParametersEachReleaseFromTheirOwnLevel) {
    auto play = [](AHDSHREnvelope& early, AHDSHREnvelope& late) {
        for (AHDSHREnvelope* e : {&early, &late}) {
            e->init(AHDSHREnvelope::kGentleCurves);
            e->start();
        }
        run(early, 20);
        run(late, 70);
        early.release();
        late.release();
        std::vector<float> levels = run(early, 50);
        const std::vector<float> lateLevels = run(late, 50);
        levels.insert(levels.end(), lateLevels.begin(), lateLevels.end());
        return levels;
    };
    AmpFixture shared(100, 0, 0, 0.7f, 5, 40), alone1(100, 0, 0, 0.7f, 5, 40), alone2(100, 0, 0, 0.7f, 5, 40);
    AHDSHREnvelope sharedLate{&shared.p};
    const std::vector<float> together = play(shared.e, sharedLate);
    EXPECT_EQ(together, play(alone1.e, alone2.e));
    EXPECT_TRUE(shared.e.isIdle() && sharedLate.isIdle());
    EXPECT_NE(together[10], together[60]);   // the two really fell from different levels
}

TEST(EnvelopeParameters, NewStepRateKeepsDurationsInSeconds) {
    AHDSHREnvelopeParameters p;
    p.attackSamples = 441;   // 10 ms at 44100 steps per second
    p.releaseSamples = 44100;
    p.updateSampleRate(2756.25f);
    EXPECT_FLOAT_EQ(p.attackSamples, 27.5625f);
    EXPECT_FLOAT_EQ(p.releaseSamples, 2756.25f);
    EXPECT_EQ(p.sampleRate, 2756.25f);
}
