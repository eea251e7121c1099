/*
 * Checks the stereo gain at two levels. The kernel tests drive the DSP directly over buffers
 * filled with ones, so an output sample is the gain itself, and they move the sample time by hand
 * to reach chosen points of a glide. The node tests go through make() and the unit: the parameters
 * it publishes, the values the node stores against those it sends, and the sound of a rendered
 * chain. Gain changes wait as pending targets in the ramps until a render step picks them up,
 * which is why many checks need a render first.
 */
#include "SXBooster.h"

#include "AUParameterHelpers.h"
#include "AudioComponentDescriptions.h"
#include "KernelBuffers.h"
#include "OfflineChainRig.h"
#include "SXBoosterDSP.h"
#include "SXParameterRamp.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using SXBoosterTest = SonorixEngineFixture;

// Lets a test place a segment at its sample time, as the render loop does.
struct PlacedBoosterDSP : SXBoosterDSP {
    void setNow(int64_t sampleTime) { now = sampleTime; }
};

// Owns the DSP and the buffers it reads and writes. setBuffers hands over the lists once, so the
// buffers must outlive every process call.
struct BoosterKernel {
    explicit BoosterKernel(int channels, UInt32 frames = 20000) : buffers(UInt32(channels), frames) {
        dsp.init(channels, 44100);
        buffers.fill(1.0f);
        dsp.setBuffers(buffers.inList(), buffers.outList());
    }
    // Renders frames [from, from + count) of the buffers in one call, as a segment of a render cycle starting
    // at sample 0: the segment's first frame is at sample time `from`.
    void render(uint32_t from, uint32_t count) {
        // Buffer offset and sample time are kept equal, so a frame index in a test is also the
        // time the ramps see.
        dsp.setNow(from);
        dsp.process(count, from);
    }
    float out(int channel, std::size_t frame) const { return buffers.out[std::size_t(channel)][frame]; }

    PlacedBoosterDSP dsp;
    KernelBuffers buffers;
};

TEST(SXBoosterDSP, GainsAreAppliedUnclampedPerChannel) {
    BoosterKernel k(4, 16);
    // With true the gain is in force at once instead of gliding, so frame 15 can be compared
    // exactly.
    k.dsp.setParameter(SXBoosterDSP::leftGainAddress, -0.5f, true);
    k.dsp.setParameter(SXBoosterDSP::rightGainAddress, 3.0f, true);
    k.render(0, 16);
    EXPECT_EQ(k.out(0, 15), -0.5f);  // a negative gain inverts
    // Channel 0 takes the left gain and the other channels all take the right one.
    for (int c = 1; c < 4; ++c) EXPECT_EQ(k.out(c, 15), 3.0f);
    EXPECT_EQ(k.dsp.getParameter(SXBoosterDSP::leftGainAddress), -0.5f);
    EXPECT_EQ(k.dsp.getParameter(SXBoosterDSP::rightGainAddress), 3.0f);
    EXPECT_EQ(k.dsp.getParameter(SXBoosterDSP::rampTypeAddress), 0.0f);
}

TEST(SXBoosterDSP, UnityGainIsBitExact) {
    BoosterKernel k(2, 64);
    for (std::size_t f = 0; f < 64; ++f) k.buffers.in[0][f] = k.buffers.in[1][f] = std::sin(float(f) * 0.37f) * 0.731f;
    k.render(0, 64);
    EXPECT_EQ(k.buffers.out, k.buffers.in);
}

// A change from 1 to 2 over 10000 samples, read at half time, per ramp type.
TEST(SXBoosterDSP, RampCurvesFollowTheRampType) {
    struct Case {
        int type;
        float target;
        double fractionAtHalf;
    };
    // Types 1 and 2 are bent differently by direction: type 1 has covered 0.1 of the change at
    // half time when rising but sin(45°), about 0.707, when falling, and type 2 the reverse. So
    // type 1 from 1 to 2 reads 1.1, and from 1 to 0 reads about 0.293. Type 7 gives the same
    // midpoint as type 0.
    const double quarterSine = std::sin(M_PI / 4);
    for (auto c : {Case{0, 2, 0.5}, Case{3, 2, 0.5}, Case{3, 0, 0.5}, Case{1, 2, 0.1}, Case{1, 0, quarterSine},
                   Case{2, 2, quarterSine}, Case{2, 0, 0.1}, Case{7, 2, 0.5}}) {
        BoosterKernel k(1);
        k.dsp.setParameter(SXBoosterDSP::rampDurationAddress, 10000.0f / 44100.0f, false);
        k.dsp.setParameter(SXBoosterDSP::rampTypeAddress, float(c.type), false);
        EXPECT_EQ(k.dsp.leftRamp().getDurationInSamples(), 10000) << "type " << c.type;
        k.dsp.setParameter(SXBoosterDSP::leftGainAddress, c.target, false);
        // 5001 frames make index 5000 the last one. It is half of 10000 and a multiple of 8, so a
        // ramp step lands exactly on it.
        k.render(0, 5001);
        const double expected = 1.0 + (c.target - 1.0) * c.fractionAtHalf;
        EXPECT_NEAR(k.out(0, 5000), expected, 1e-4) << "type " << c.type << " to " << c.target;
        // Ends at frame 10100, 100 past the end of the glide, where the target must be reached
        // exactly and not just nearly.
        k.render(5001, 5100);
        EXPECT_EQ(k.out(0, 10100), c.target) << "type " << c.type;
    }
}

TEST(SXBoosterDSP, ExponentialRiseStartsWithAHundredthOfTheChange) {
    BoosterKernel k(1, 16);
    k.dsp.setParameter(SXBoosterDSP::rampTypeAddress, 1, false);
    k.dsp.setParameter(SXBoosterDSP::leftGainAddress, 2, false);
    k.render(0, 16);
    // The change is 1, so a hundredth of it on top of the old gain 1 gives 1.01.
    EXPECT_NEAR(k.out(0, 0), 1.01f, 1e-6);
    EXPECT_EQ(k.out(0, 7), k.out(0, 0));  // the gain holds between 8-frame steps
}

// The kernel multiplies whole runs between the ramps' 8-frame steps, and whole calls once both are still. Any
// call length must give bit for bit what stepping a ramp at every eighth frame and multiplying frame by frame
// gives, through glides of each type that start mid-call and end mid-call.
TEST(SXBoosterDSP, CallsOfAnyLengthGiveExactlyTheFrameByFrameGains) {
    // Not a multiple of 13 or 700, so those runs finish with a shorter call of 10 or 200 frames.
    constexpr uint32_t kFrames = 3000;
    for (int type : {0, 1, 3})
        for (uint32_t call : {1u, 5u, 13u, 700u}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", calls of " << call);
            BoosterKernel k(3, kFrames);
            // Each channel gets its own frequency, so output written to the wrong channel would
            // not match.
            for (int c = 0; c < 3; ++c)
                for (uint32_t f = 0; f < kFrames; ++f) k.buffers.in[c][f] = std::sin(float(f) * 0.013f * float(c + 1));
            SXParameterRamp reference[2];
            k.dsp.setParameter(SXBoosterDSP::rampDurationAddress, 300.0f / 44100.0f, false);
            k.dsp.setParameter(SXBoosterDSP::rampTypeAddress, float(type), false);
            for (auto& ramp : reference) {
                ramp.setDurationInSamples(300);
                ramp.setRampType(type);
            }
            std::vector<std::vector<float>> expected = k.buffers.in;
            for (uint32_t from = 0; from < kFrames; from += call) {
                // New targets now and then, so that glides start inside calls and calls run on still gains.
                for (uint32_t at : {0u, 1000u, 1900u})
                    if (from <= at && at < from + call) {
                        // Targets are set before the call that contains the frame. With calls of
                        // 700 the change for 1000 already applies from frame 700, for the kernel
                        // and the reference alike, and its 300-sample glide ends inside that call.
                        const float left = 0.5f + float(at) / 1000.0f, right = -1.5f + float(at) / 700.0f;
                        k.dsp.setParameter(SXBoosterDSP::leftGainAddress, left, false);
                        k.dsp.setParameter(SXBoosterDSP::rightGainAddress, right, false);
                        reference[0].setTarget(left, false);
                        reference[1].setTarget(right, false);
                    }
                const uint32_t count = std::min(call, kFrames - from);
                k.render(from, count);
                for (uint32_t f = from; f < from + count; ++f) {
                    // Steps sit on multiples of 8 in absolute sample time, not counted from the
                    // start of a call. A target set at 988 with calls of 13 is first picked up at
                    // 992. The call is made for its effect on the ramp; getValue reads the result
                    // below.
                    if (f % 8 == 0)
                        for (auto& ramp : reference) ramp.valueAtSample(f);
                    for (int c = 0; c < 3; ++c) expected[c][f] = k.buffers.in[c][f] * reference[c == 0 ? 0 : 1].getValue();
                }
            }
            EXPECT_EQ(k.buffers.out, expected);
        }
}

TEST(SXBoosterDSP, AStoppedKernelPassesAndCompletesItsGlideOnStart) {
    BoosterKernel k(2);
    k.dsp.setParameter(SXBoosterDSP::leftGainAddress, 2, false);
    k.render(0, 8);
    k.dsp.stop();
    k.render(8, 8);
    EXPECT_EQ(k.out(0, 8), 1.0f);
    // The step at frame 0 began the glide at its old value, and frame 8, where the next one was
    // due, passed without moving it.
    EXPECT_EQ(k.dsp.leftRamp().getValue(), 1.0f);  // no steps while stopped
    k.dsp.start();
    // Glide progress follows sample time, not rendered frames, so the first step after the gap
    // already lands on the target.
    k.render(16000, 8);  // far beyond the ramp
    EXPECT_EQ(k.out(0, 16000), 2.0f);
}

TEST_F(SXBoosterTest, TheUnitDescribesItsTwoGains) {
    auto node = SXBooster::make();
    ASSERT_TRUE(node->internalAU());
    auto tree = node->internalAU()->parameterTree();
    auto params = tree->allParameters();
    ASSERT_EQ(params.size(), 2u);
    struct Case {
        const char* identifier;
        const char* name;
        AUParameterAddress address;
    };
    int i = 0;
    for (auto c : {Case{"leftGain", "Left Boosting Amount", 0}, Case{"rightGain", "Right Boosting Amount", 1}}) {
        auto p = params[std::size_t(i++)];
        EXPECT_EQ(p->identifier(), c.identifier);
        EXPECT_EQ(p->displayName(), c.name);
        EXPECT_EQ(p->address(), c.address);
        EXPECT_EQ(p->minValue(), 0);
        // This range does not limit the node's setter: the next test sends a gain of 5 through it.
        EXPECT_EQ(p->maxValue(), 2);
        EXPECT_EQ(p->flags(), 0xC2000000u);
        EXPECT_EQ(p->value(), 1);
    }
    EXPECT_EQ(SXBooster::ComponentDescription().componentSubType, fourCC("bstr"));
    EXPECT_TRUE(node->internalAU()->canProcessInPlace());
    EXPECT_EQ(node->leftGainParameter(), params[0]);
    EXPECT_EQ(node->rightGainParameter(), params[1]);
}

TEST_F(SXBoosterTest, NodeStoresGainsAndDecibels) {
    auto node = SXBooster::make(nullptr, 0.5);
    EXPECT_EQ(node->gain(), 0.5);
    EXPECT_EQ(node->leftGain(), 0.5);
    EXPECT_EQ(node->rightGain(), 0.5);
    EXPECT_EQ(node->internalAU()->parameterWithAddress(0), 0.5f);
    EXPECT_EQ(node->rampDuration(), SXSettings::rampDuration());

    node->setDB(6);
    // 10^(6/20) is about 1.9953; the other way, 20 · log10(0.1) is -20.
    EXPECT_NEAR(node->gain(), 1.9953, 1e-4);
    node->setGain(0.1);
    EXPECT_NEAR(node->dB(), -20, 1e-9);
    // Changes are pending targets until the next render step.
    auto& dsp = *static_cast<SXBoosterDSP*>(node->internalAU()->kernel());
    node->setGain(5);  // stored and sent unclamped
    EXPECT_EQ(dsp.leftRamp().getPendingTarget(), 5.0f);

    node->setLeftGain(0.25);
    EXPECT_EQ(dsp.leftRamp().getPendingTarget(), 0.25f);
    node->setGain(5);  // unchanged: nothing is sent even though leftGain differs
    EXPECT_EQ(dsp.leftRamp().getPendingTarget(), 0.25f);
    EXPECT_EQ(node->leftGain(), 0.25);
    // Still the value from construction although setGain has run since: the overall gain does not
    // overwrite the stored gain of a side.
    EXPECT_EQ(node->rightGain(), 0.5);

    node->setRampType(SXSettings::RampType::sCurve);
    EXPECT_EQ(node->internalAU()->rampType(), SXSettings::RampType::sCurve);
    node->setRampDuration(0.5);
    EXPECT_EQ(node->internalAU()->rampDuration(), 0.5);
}

TEST_F(SXBoosterTest, ANodeWithoutUnitOnlyStores) {
    // Constructed directly rather than through make(), which leaves it without a unit; start()
    // then has no effect on isStarted().
    SXBooster idle(2);
    idle.setGain(3);
    idle.setLeftGain(4);
    idle.start();
    EXPECT_EQ(idle.gain(), 3);
    EXPECT_EQ(idle.leftGain(), 4);
    EXPECT_FALSE(idle.isStarted());
}

TEST_F(SXBoosterTest, RendersAtItsGainFromTheFirstFrameAndPassesWhenStopped) {
    OfflineChainRig rig;
    auto node = SXBooster::make(rig.source(0.4f, 440), 0.5);
    rig.play(node);
    auto out = rig.renderChannels(4096);
    EXPECT_NEAR(SignalAnalysis::peak(out[0]), 0.2, 1e-3);
    // The first 128 frames span more than one cycle of 440 Hz at 44.1 kHz, so their peak shows the
    // gain. A glide from 1 down to 0.5 would push it above 0.2.
    EXPECT_NEAR(SignalAnalysis::peak(SignalAnalysis::slice(out[1], 0, 128)), 0.2, 0.02);

    node->setLeftGain(2);  // a left-only change leaves channel 1 alone
    out = rig.renderChannels(4096);
    // Only the second half is measured, which leaves the glide 2048 frames to finish: 0.4 · 2 =
    // 0.8.
    EXPECT_NEAR(SignalAnalysis::peak(SignalAnalysis::slice(out[0], 2048, 2048)), 0.8, 1e-3);
    EXPECT_NEAR(SignalAnalysis::peak(out[1]), 0.2, 1e-3);

    node->stop();
    EXPECT_FALSE(node->isStarted());
    out = rig.renderChannels(2048);
    // The source's own peak: with the left gain of 2 still applied it would be 0.8.
    EXPECT_NEAR(SignalAnalysis::peak(out[0]), 0.4, 1e-3);
}

}  // namespace
