#include "SXFaderDSP.h"

#include "KernelBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

std::unique_ptr<SXFaderDSP> fader(int32_t channels = 2) {
    return std::unique_ptr<SXFaderDSP>(static_cast<SXFaderDSP*>(createFaderDSP(channels, 44100)));
}

// Ones in, so every output sample is the gain of its frame.
struct GainProbe {
    explicit GainProbe(SXFaderDSP& dsp, UInt32 channels = 2, UInt32 frames = 2048) : dsp(dsp), buffers(channels, frames) {
        buffers.fill(1);
        dsp.setBuffers(buffers.inList(), buffers.outList());
    }
    const std::vector<float>& run(UInt32 frames, UInt32 offset = 0) {
        dsp.process(frames, offset);
        return buffers.out[0];
    }
    SXFaderDSP& dsp;
    KernelBuffers buffers;
};

// From 0 to 1 with taper 2: the value at progress 0.5 for each skew.
TEST(SXFaderDSP, TaperAndSkewShapeTheCurve) {
    struct Case {
        float skew, atHalf;
    };
    for (const Case& c : {Case{0, 0.25f}, Case{0.5f, 0.2714f}, Case{1, 0.2929f}}) {
        auto dsp = fader();
        dsp->startRamp(SXFaderDSP::leftGainAddress, 0, 0);
        dsp->setParameter(SXFaderDSP::taperAddress, 2, false);
        dsp->setParameter(SXFaderDSP::skewAddress, c.skew, false);
        dsp->startRamp(SXFaderDSP::leftGainAddress, 1, 1000);
        GainProbe probe(*dsp);
        EXPECT_NEAR(probe.run(1000)[500], c.atHalf, 1e-4) << "skew " << c.skew;
    }
}

TEST(SXFaderDSP, AnOffsetSkipsTheStartOfARampAndAnOffsetPastItsEndEndsIt) {
    auto dsp = fader();
    dsp->startRamp(SXFaderDSP::leftGainAddress, 0, 0);
    dsp->setParameter(SXFaderDSP::offsetAddress, 250.7f, false);  // whole frames
    EXPECT_EQ(dsp->getParameter(SXFaderDSP::offsetAddress), 250);
    dsp->startRamp(SXFaderDSP::leftGainAddress, 1, 1000);
    GainProbe probe(*dsp);
    const auto& out = probe.run(1000);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[749], 0.999f);  // 750 values computed
    EXPECT_EQ(out[750], 1.0f);
    EXPECT_EQ(out[999], 1.0f);

    // Offset not below the length: the ramp has ended, the goal holds at once.
    for (float offset : {1000.0f, 5000.0f, -3.0f}) {
        dsp->setParameter(SXFaderDSP::offsetAddress, offset, false);
        dsp->startRamp(SXFaderDSP::leftGainAddress, offset < 0 ? 0.0f : 0.5f, 1000);
        // Either the goal at once, or (a negative offset counting as none) the first step of a ramp from 0.5.
        EXPECT_FLOAT_EQ(probe.run(1)[0], 0.5f) << offset;
    }
}

TEST(SXFaderDSP, OnlyTheSkewIsClampedAndTheShapeIsShared) {
    auto dsp = fader();
    dsp->setParameter(SXFaderDSP::skewAddress, 1.5f, false);
    dsp->setParameter(SXFaderDSP::taperAddress, 20, false);
    dsp->setParameter(SXFaderDSP::leftGainAddress, 7, false);
    EXPECT_EQ(dsp->getParameter(SXFaderDSP::skewAddress), 1.0f);
    EXPECT_EQ(dsp->getParameter(SXFaderDSP::taperAddress), 20.0f);
    EXPECT_EQ(dsp->getParameter(SXFaderDSP::leftGainAddress), 7.0f);
    EXPECT_EQ(dsp->rightRamper().getTaper(), 20.0f);
    EXPECT_EQ(dsp->rightRamper().getSkew(), 1.0f);
    EXPECT_EQ(dsp->getParameter(99), 0.0f);
    // The switches change by parameter only, never by a ramp event.
    dsp->startRamp(SXFaderDSP::mixToMonoAddress, 1, 0);
    EXPECT_EQ(dsp->getParameter(SXFaderDSP::mixToMonoAddress), 0.0f);
    dsp->setParameter(SXFaderDSP::mixToMonoAddress, 1, false);
    EXPECT_EQ(dsp->getParameter(SXFaderDSP::mixToMonoAddress), 1.0f);
}

// L = 1, R = 3, gains 0.5 and 0.25, with separate buffers and in place.
TEST(SXFaderDSP, SwapAndMonoFoldWithMonoWinning) {
    struct Case {
        bool flip, mono;
        float left, right;
    };
    const Case cases[] = {{false, false, 0.5f, 0.75f}, {true, false, 1.5f, 0.25f},
                          {false, true, 0.625f, 0.625f}, {true, true, 0.625f, 0.625f}};
    for (const Case& c : cases) {
        for (bool inPlace : {false, true}) {
            auto dsp = fader();
            dsp->setParameter(SXFaderDSP::leftGainAddress, 0.5f, false);
            dsp->setParameter(SXFaderDSP::rightGainAddress, 0.25f, false);
            dsp->setParameter(SXFaderDSP::flipStereoAddress, c.flip, false);
            dsp->setParameter(SXFaderDSP::mixToMonoAddress, c.mono, false);
            KernelBuffers b(2, 8);
            std::fill(b.in[0].begin(), b.in[0].end(), 1.0f);
            std::fill(b.in[1].begin(), b.in[1].end(), 3.0f);
            dsp->setBuffers(b.inList(), inPlace ? b.inList() : b.outList());
            dsp->process(8, 0);
            const auto& out = inPlace ? b.in : b.out;
            EXPECT_EQ(out[0][7], c.left) << c.flip << c.mono << inPlace;
            EXPECT_EQ(out[1][7], c.right) << c.flip << c.mono << inPlace;
        }
    }
}

TEST(SXFaderDSP, StoppedItCopiesEveryChannelAndTheRampsStandStill) {
    auto dsp = fader(3);
    dsp->startRamp(SXFaderDSP::leftGainAddress, 0, 1000);  // from 1 down
    dsp->stop();
    KernelBuffers b(3, 64);
    for (UInt32 c = 0; c < 3; ++c)
        for (UInt32 i = 0; i < 64; ++i) b.in[c][i] = float(c * 100 + i);
    dsp->setBuffers(b.inList(), b.outList());
    dsp->process(64, 0);
    EXPECT_EQ(b.out, b.in);
    dsp->start();
    dsp->process(2, 0);
    EXPECT_FLOAT_EQ(b.out[0][1], 1.0f * 0.999f);  // the ramp's second step: nothing was stepped while stopped
}

TEST(SXFaderDSP, OtherChannelCounts) {
    // One channel: the left gain, and no second buffer is touched.
    auto mono = fader(1);
    mono->setParameter(SXFaderDSP::leftGainAddress, 0.5f, false);
    mono->setParameter(SXFaderDSP::rightGainAddress, 3, false);
    KernelBuffers one(2, 16);
    one.fill(1);
    one.inList()->mNumberBuffers = 1;
    one.outList()->mNumberBuffers = 1;
    mono->setBuffers(one.inList(), one.outList());
    mono->process(16, 0);
    EXPECT_EQ(one.out[0][15], 0.5f);
    EXPECT_EQ(one.out[1][0], -9.0f);

    // Three: the third passes unchanged, the switches act on the first two.
    auto three = fader(3);
    three->setParameter(SXFaderDSP::rightGainAddress, 0.5f, false);
    three->setParameter(SXFaderDSP::flipStereoAddress, 1, false);
    KernelBuffers b(3, 16);
    b.fill(1);
    b.in[1].assign(16, 2.0f);
    b.in[2].assign(16, 0.75f);
    three->setBuffers(b.inList(), b.outList());
    three->process(16, 0);
    EXPECT_EQ(b.out[0][3], 2.0f);
    EXPECT_EQ(b.out[1][3], 0.5f);
    EXPECT_EQ(b.out[2][3], 0.75f);
}

// A ramp event of no length jumps at its frame; a direct change moves at the next cycle of a rendering kernel.
TEST(SXFaderDSP, EventsActAtTheirFrameAndDirectChangesThroughTheHandOff) {
    auto dsp = fader();
    GainProbe probe(*dsp, 2, 64);
    AURenderEvent jump{};
    jump.parameter.eventSampleTime = 10;
    jump.parameter.eventType = AURenderEventType::ParameterRamp;
    jump.parameter.parameterAddress = SXFaderDSP::leftGainAddress;
    jump.parameter.value = 0.25f;
    AudioTimeStamp ts{};
    dsp->processWithEvents(&ts, 64, &jump);
    EXPECT_EQ(probe.buffers.out[0][9], 1.0f);
    EXPECT_EQ(probe.buffers.out[0][10], 0.25f);
    EXPECT_EQ(probe.buffers.out[1][10], 1.0f);

    dsp->handOff().setRendering(true);
    dsp->setParameter(SXFaderDSP::rightGainAddress, 0.5f, false);
    EXPECT_EQ(dsp->getParameter(SXFaderDSP::rightGainAddress), 0.5f);
    EXPECT_EQ(dsp->rightRamper().get(), 1.0f);  // not yet: the render thread moves the ramp
    ts.mSampleTime = 64;
    dsp->processWithEvents(&ts, 64, nullptr);
    EXPECT_EQ(probe.buffers.out[1][0], 0.5f);
    dsp->handOff().setRendering(false);
}

}  // namespace
