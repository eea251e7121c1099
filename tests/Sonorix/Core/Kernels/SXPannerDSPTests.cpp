/*
 * Renders constant inputs through a stereo panner and divides them back out of the outputs, which
 * leaves each channel's gain to compare with an equal-power curve. A fixture owns the kernel and
 * its buffers and connects them, so a test sets the pan or the ramp duration, renders a span and
 * reads gains by frame. The ramp carries on from one render to the next, so the order of calls
 * matters.
 */
#include "SXPannerDSP.h"

#include "KernelBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A kernel on its own buffers, the left input at 0.5 and the right at -0.8, so that a mixing of the two shows.
struct PannerKernel {
    explicit PannerKernel(int channels = 2, UInt32 frames = 16384, double rate = 44100)
        : dsp(static_cast<SXPannerDSP*>(createPannerDSP(channels, rate))), buffers(UInt32(channels), frames) {
        for (std::size_t c = 0; c < buffers.in.size(); ++c)
            std::fill(buffers.in[c].begin(), buffers.in[c].end(), c == 0 ? 0.5f : c == 1 ? -0.8f : 0.3f);
        dsp->setBuffers(buffers.inList(), buffers.outList());
    }
    // Output lands at the offset it is later read from, so from plus count must stay within the
    // buffers, 16384 frames unless a test asks for fewer.
    void render(uint32_t from, uint32_t count) { dsp->process(count, from); }
    float left(std::size_t frame) const { return buffers.out[0][frame] / 0.5f; }
    float right(std::size_t frame) const { return buffers.out[1][frame] / -0.8f; }

    std::unique_ptr<SXPannerDSP> dsp;
    KernelBuffers buffers;
};

struct Gains {
    double left, right;
};

// The equal-power law: the left gain falls along a quarter cosine as the right rises along a quarter sine.
Gains expectedGains(double pan) {
    // Pan -1 to 1 becomes 0 to 1: pan 0.5 gives 0.75, hence a left gain of cos(67.5°) = 0.383 and
    // a right gain of 0.924.
    const double p = (pan + 1) / 2;
    return {std::cos(M_PI / 2 * p), std::sin(M_PI / 2 * p)};
}

TEST(SXPannerDSP, EachChannelKeepsItsOwnInputAtTheEqualPowerGains) {
    struct Case {
        float pan;
        Gains gains;
    };
    const double half = std::sqrt(0.5);
    // Pan 2 runs past the quarter turn: (2 + 1) / 2 = 1.5, an angle of 135 degrees, where the
    // cosine is -0.707 and the sine 0.707.
    for (auto c : {Case{-1, {1, 0}}, Case{0, {half, half}}, Case{1, {0, 1}}, Case{-0.5f, expectedGains(-0.5)},
                   Case{0.5f, expectedGains(0.5)}, Case{2, {-half, half}} /* not clamped */}) {
        PannerKernel k;
        k.dsp->setParameter(SXPannerDSP::panAddress, c.pan, true);
        k.render(0, 64);
        EXPECT_NEAR(k.left(63), c.gains.left, 1e-6) << "pan " << c.pan;
        EXPECT_NEAR(k.right(63), c.gains.right, 1e-6) << "pan " << c.pan;
        EXPECT_EQ(k.left(0), k.left(63)) << "an immediate change has no glide";
        EXPECT_EQ(k.dsp->getParameter(SXPannerDSP::panAddress), c.pan);
    }
}

TEST(SXPannerDSP, ACreatedKernelIsCentredStartedAndAnswersOnlyThePan) {
    PannerKernel k;
    EXPECT_TRUE(k.dsp->isPlaying());
    EXPECT_TRUE(k.dsp->isSetUp());
    EXPECT_EQ(k.dsp->panRamp().getDurationInSamples(), 10000);
    k.render(0, 8);
    EXPECT_NEAR(k.left(7), std::sqrt(0.5), 1e-6);
    k.dsp->setParameter(7, 1, true);  // unknown addresses are ignored
    EXPECT_EQ(k.dsp->getParameter(SXPannerDSP::panAddress), 0.0f);
    // The duration can be set but reads back as 0; its effect shows through the ramp object.
    k.dsp->setParameter(SXPannerDSP::rampDurationAddress, 0.5f, false);
    EXPECT_EQ(k.dsp->getParameter(SXPannerDSP::rampDurationAddress), 0.0f);
}

// A change from 0.5 to -0.5 glides in a straight line, one step per eight frames.
TEST(SXPannerDSP, AChangeGlidesOverTheRampDuration) {
    PannerKernel k;
    k.dsp->setParameter(SXPannerDSP::panAddress, 0.5f, true);
    // Over the initial ramp of 10000 frames, frame 5000 starts step 625, where the pan is 0.5 -
    // 5000 / 10000 = 0. Frames up to 5007 share that step and 5008 begins the next.
    k.dsp->setParameter(SXPannerDSP::panAddress, -0.5f, false);
    k.render(0, 12000);
    const Gains mid = expectedGains(0), end = expectedGains(-0.5), start = expectedGains(0.5);
    EXPECT_NEAR(k.left(0), start.left, 1e-6);
    EXPECT_NEAR(k.left(5000), mid.left, 1e-5);
    EXPECT_NEAR(k.right(5000), mid.right, 1e-5);
    EXPECT_EQ(k.left(5007), k.left(5000));
    EXPECT_NE(k.left(5008), k.left(5000));
    EXPECT_NEAR(k.left(10000), end.left, 1e-6);
    EXPECT_EQ(k.left(11999), k.left(10000));
    EXPECT_EQ(k.dsp->getParameter(SXPannerDSP::panAddress), -0.5f);
}

// A render call split by an event (here one for an address the panner ignores) glides on as if unsplit.
TEST(SXPannerDSP, AGlideRunsOnThroughRenderCallsSplitByEvents) {
    PannerKernel whole, split;
    for (auto* k : {&whole, &split}) k->dsp->setParameter(SXPannerDSP::panAddress, 1, false);
    AudioTimeStamp timestamp{};
    for (uint32_t call = 0; call < 24; ++call) {
        AURenderEvent event{};
        // Event times count from the start of the stream, so call * 512 puts the split 200 frames
        // into each call. Both pieces, 200 and 312 frames, are multiples of the eight-frame step.
        event.parameter.eventSampleTime = AUEventSampleTime(call * 512 + 200);
        event.parameter.eventType = AURenderEventType::Parameter;
        event.parameter.parameterAddress = 5;
        for (auto* k : {&whole, &split}) {
            k->dsp->setBuffers(k->buffers.inList(), k->buffers.outList());
            k->dsp->processWithEvents(&timestamp, 512, k == &split ? &event : nullptr);
        }
        EXPECT_EQ(split.buffers.out[0], whole.buffers.out[0]) << "call " << call;
        timestamp.mSampleTime += 512;
    }
    EXPECT_NEAR(split.left(511), 0, 1e-6);
}

TEST(SXPannerDSP, TheRampDurationIsSecondsTimesTheWholeSampleRate) {
    struct Case {
        double rate;
        float seconds;
        int64_t samples;
    };
    // The fraction of the rate is dropped, not rounded: 44100.9 at 1 s gives 44100. As a double,
    // 0.02f times 48000 is just under 960, so truncating that product would give 959 instead.
    for (auto c : {Case{44100, 0.5f, 22050}, Case{48000, 0.02f, 960}, Case{44100.9, 1, 44100}, Case{44100, 0, 0}}) {
        PannerKernel k(2, 16, c.rate);
        k.dsp->setParameter(SXPannerDSP::rampDurationAddress, c.seconds, false);
        EXPECT_EQ(k.dsp->panRamp().getDurationInSamples(), c.samples) << c.seconds << " s at " << c.rate;
    }
    PannerKernel jump;  // no duration: a change arrives at the next step
    jump.dsp->setParameter(SXPannerDSP::rampDurationAddress, 0, false);
    jump.dsp->setParameter(SXPannerDSP::panAddress, 1, false);
    jump.render(0, 8);
    EXPECT_NEAR(jump.left(0), 0, 1e-6);
}

TEST(SXPannerDSP, AStoppedKernelPassesItsInputWhileThePanStillGlides) {
    PannerKernel k;
    k.dsp->stop();
    EXPECT_FALSE(k.dsp->isPlaying());
    k.dsp->setParameter(SXPannerDSP::panAddress, 1, false);
    // One step of eight frames beyond the 10000-frame glide, so the ramp has reached its goal by
    // the end.
    k.render(0, 10008);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t f = 0; f < 10008; ++f) ASSERT_EQ(k.buffers.out[c][f], k.buffers.in[c][f]);
    EXPECT_EQ(k.dsp->panRamp().getValue(), 1.0f);
    k.dsp->start();
    // The glide was used up while stopped, so the first frame after the start is already hard
    // right.
    k.render(10008, 8);
    EXPECT_NEAR(k.left(10008), 0, 1e-6);
    EXPECT_NEAR(k.right(10008), 1, 1e-6);
}

// Panning needs two channels in and out; whatever is missing is never touched and whatever is reachable passes.
TEST(SXPannerDSP, FewerThanTwoChannelsPassThroughWithoutTouchingMissingBuffers) {
    struct Case {
        const char* what;
        int channels;
        UInt32 inputs, outputs;
        std::vector<float> expected;  // per output buffer at frame 8; -9 marks a buffer left alone
    };
    const double half = std::sqrt(0.5);
    const Case cases[] = {
        {"mono stream", 1, 1, 1, {0.5f, -9}},
        {"one output buffer", 2, 2, 1, {0.5f, -9}},
        {"one input buffer", 2, 1, 2, {0.5f, 0}},
        {"no input list", 2, 0, 2, {0, 0}},
        {"a third channel passes", 3, 3, 3, {float(0.5 * half), float(-0.8 * half), 0.3f}},
    };
    for (const auto& c : cases) {
        // Even the mono case gets two buffers, so that the second can be seen to keep its -9.
        PannerKernel k(std::max(c.channels, 2));
        k.dsp->init(c.channels, 44100);
        k.buffers.inList()->mNumberBuffers = c.inputs;
        k.buffers.outList()->mNumberBuffers = c.outputs;
        k.dsp->setBuffers(c.inputs ? k.buffers.inList() : nullptr, k.buffers.outList());
        k.render(8, 8);
        for (std::size_t b = 0; b < c.expected.size(); ++b)
            EXPECT_NEAR(k.buffers.out[b][8], c.expected[b], 1e-6) << c.what << ", buffer " << b;
    }
}

TEST(SXPannerDSP, ANewInitKeepsThePanAndStartsAFreshPanner) {
    PannerKernel k;
    k.dsp->setParameter(SXPannerDSP::panAddress, -1, true);
    k.dsp->deinit();
    k.render(0, 8);  // without its module the kernel passes the input
    // Pan -1 would silence this channel, so the full input here shows that no panning took place.
    EXPECT_EQ(k.buffers.out[1][0], -0.8f);
    k.dsp->init(2, 48000);
    k.render(8, 8);
    // Hard left from the first frame after the init: the new panner starts at the kept pan and
    // doesn't glide there from the centre.
    EXPECT_NEAR(k.left(8), 1, 1e-6);
    EXPECT_NEAR(k.right(8), 0, 1e-6);
}

}  // namespace
