/*
 * Tests a guitar distortion effect at three depths: its bare audio unit rendered by hand, the node
 * that stores values and forwards them to that unit, and the node playing in an offline engine.
 * The bare-unit tests share renderUnit, which feeds a constant level through a pull callback and
 * checks the returned status. What a parameter write does depends on state: before render
 * resources are allocated it lands at once, while under sound it glides over the ramp duration.
 * The order of allocating, rendering and writing inside each test therefore matters.
 */
#include "SXRhinoGuitarProcessor.h"

#include "AudioComponentDescriptions.h"
#include "OSStatusError.h"
#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using RhinoKernel = SXRhinoGuitarProcessorDSPKernel;
using SXRhinoGuitarProcessorTest = SonorixEngineFixture;

std::shared_ptr<SXRhinoGuitarProcessorAudioUnit> makeProcessorUnit() {
    return std::make_shared<SXRhinoGuitarProcessorAudioUnit>(SXRhinoGuitarProcessor::ComponentDescription(), 0);
}

// Renders one cycle of the unit on a constant input; returns the first output channel.
std::vector<float> renderUnit(SXRhinoGuitarProcessorAudioUnit& unit, AUAudioFrameCount frames, float level,
                              double sampleTime, OSStatus expected = noErr) {
    // The buffer list only points into these two vectors, so they must outlive the render call.
    // Each buffer is one channel of 32-bit floats, hence frames * 4 bytes.
    std::vector<float> left(frames), right(frames);
    AudioBufferListStorage out(2);
    out.list()->mBuffers[0] = {1, frames * 4, left.data()};
    out.list()->mBuffers[1] = {1, frames * 4, right.data()};
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp ts;
    ts.mSampleTime = sampleTime;
    // Plays the part of the upstream node. It fills however many buffers the unit hands it, so the
    // same callback serves any channel count.
    auto pull = [level](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount n, int64_t,
                        AudioBufferList* list) -> OSStatus {
        for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
            std::fill_n(static_cast<float*>(list->mBuffers[c].mData), n, level);
        return noErr;
    };
    // A non-fatal check, so a wrong status is reported and the caller still gets its buffer. Tests
    // of a failing render pass the error they expect instead of noErr.
    EXPECT_EQ(unit.render(&flags, &ts, frames, 0, out.list(), pull), expected);
    return left;
}

TEST_F(SXRhinoGuitarProcessorTest, TheUnitPublishesSixParametersOfTheOlderKind) {
    struct Case {
        std::string identifier, name;
        AUValue min, max, initial;
    };
    // Row order matters: the loop takes the row number as the expected address, so distortion in
    // the sixth row must sit at address 5.
    const Case cases[] = {
        {"preGain", "Pregain", 0, 10, 5},         {"postGain", "Postgain", 0, 1, 0.7f},
        {"lowGain", "Low frequencies.", -1, 1, 0}, {"midGain", "Mid frequencies.", -1, 1, 0},
        {"highGain", "High frequencies.", -1, 1, 0}, {"distortion", "Distortion Amount", 1, 20, 1},
    };
    auto unit = makeProcessorUnit();
    auto all = unit->parameterTree()->allParameters();
    // Fatal on a mismatch, because the loop below runs to the tree's size and would index past the
    // table if the tree held more parameters.
    ASSERT_EQ(all.size(), std::size(cases));
    for (std::size_t a = 0; a < all.size(); ++a) {
        const auto& c = cases[a];
        EXPECT_EQ(all[a]->identifier(), c.identifier);
        EXPECT_EQ(all[a]->displayName(), c.name);
        EXPECT_EQ(all[a]->address(), a);
        EXPECT_EQ(all[a]->minValue(), c.min);
        EXPECT_EQ(all[a]->maxValue(), c.max);
        EXPECT_EQ(all[a]->flags(), 0u) << c.identifier;
        EXPECT_EQ(all[a]->unit(), kAudioUnitParameterUnit_Generic) << c.identifier;
        EXPECT_EQ(all[a]->value(), c.initial) << c.identifier;
    }
    EXPECT_EQ(unit->inputBusses()->count(), 1u);
    EXPECT_EQ(unit->rampDuration(), SXSettings::rampDuration());
    EXPECT_TRUE(unit->isPlaying());
    // Playing and being set up are separate states: a new unit already counts as playing although
    // nothing is allocated yet, and bypassing it clears the playing state.
    EXPECT_FALSE(unit->isSetUp());
    unit->setShouldBypassEffect(true);
    EXPECT_FALSE(unit->isPlaying());
    EXPECT_TRUE(unit->shouldBypassEffect());
}

TEST_F(SXRhinoGuitarProcessorTest, AllocationFailsWhenOutputAndInputChannelsDiffer) {
    struct Case {
        AVAudioChannelCount output, input;
        bool allocates;
    };
    // Equal counts must allocate in mono as well as stereo, and the mismatch is tried in both
    // directions. A fresh unit per row keeps one outcome from leaking into the next.
    for (const auto& c : {Case{2, 2, true}, Case{1, 1, true}, Case{1, 2, false}, Case{2, 1, false}}) {
        auto unit = makeProcessorUnit();
        (*unit->outputBusses())[0]->setFormat(*AVAudioFormat::standardFormat(44100, c.output));
        (*unit->inputBusses())[0]->setFormat(*AVAudioFormat::standardFormat(44100, c.input));
        if (c.allocates) {
            EXPECT_NO_THROW(unit->allocateRenderResources());
            EXPECT_TRUE(unit->renderResourcesAllocated());
            EXPECT_TRUE(unit->isSetUp());
            continue;
        }
        // Caught by hand so that the status inside the exception can be compared. ADD_FAILURE does
        // not leave the test, so the state checks after the catch still run if allocation wrongly
        // succeeds.
        try {
            unit->allocateRenderResources();
            ADD_FAILURE() << c.output << " out, " << c.input << " in allocated";
        } catch (const OSStatusError& e) {
            EXPECT_EQ(e.status(), -10875);
        }
        EXPECT_FALSE(unit->renderResourcesAllocated());
        EXPECT_FALSE(unit->isSetUp());
        // After a refused allocation the unit must turn renders away with the uninitialized
        // status, even though a working pull callback is supplied.
        renderUnit(*unit, 64, 0.1f, 0, kAudioUnitErr_Uninitialized);
    }
}

TEST_F(SXRhinoGuitarProcessorTest, ARenderWithoutInputReturnsThePullStatus) {
    auto unit = makeProcessorUnit();
    unit->allocateRenderResources();
    // The 7s are a marker that neither silence nor a processed signal would match, so any write to
    // the left output by the failed render shows up in the last check.
    std::vector<float> left(64, 7.0f), right(64, 7.0f);
    AudioBufferListStorage out(2);
    out.list()->mBuffers[0] = {1, 64 * 4, left.data()};
    out.list()->mBuffers[1] = {1, 64 * 4, right.data()};
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp ts;
    EXPECT_EQ(unit->render(&flags, &ts, 64, 0, out.list(), nullptr), kAudioUnitErr_NoConnection);
    EXPECT_EQ(left, std::vector<float>(64, 7.0f));
}

// Once allocated, a tree change under sound arrives as a ramp of rampDuration x rate frames from the previous value.
TEST_F(SXRhinoGuitarProcessorTest, ChangesAfterAllocationAreScheduledAsRamps) {
    // The target is what is written to the tree and expectedGoal is where the ramp must end. They
    // differ only for the high gain, where 3 is limited to 1.
    struct Case {
        AUParameterAddress address;
        AUValue target, expectedGoal;
        double rampSeconds;
    };
    const Case cases[] = {
        {RhinoKernel::postGainAddress, 0.2f, 0.2f, 0.02},
        {RhinoKernel::preGainAddress, 8, 8, 0.05},
        {RhinoKernel::highGainAddress, 3, 1, 0.01},  // clamped on arrival
    };
    for (const auto& c : cases) {
        auto unit = makeProcessorUnit();
        unit->allocateRenderResources();
        unit->setRampDuration(c.rampSeconds);
        // The starting point is read before the write, since the expected line is drawn from this
        // value to the goal.
        const float from = unit->kernel().ramper(c.address).getUIValue();
        double t = 0;
        renderUnit(*unit, 256, 0.01f, t);  // a change glides under sound
        t += 256;
        unit->parameterTree()->allParameters()[c.address]->setValue(c.target);
        // At 44100 Hz, 0.02 s gives 882 frames. The cast drops any fraction, and the kernel's own
        // ramp length is compared with this same number at the end.
        const auto frames = uint32_t(c.rampSeconds * SXSettings::sampleRate());
        // Runs past the end of the ramp so that the held goal is checked too. For 882 frames the
        // cycles start at 0, 256, 512, 768 and 1024, and the last two must read the goal itself.
        for (uint32_t done = 0; done < frames + 256; done += 256) {
            renderUnit(*unit, 256, 0.01f, t);
            t += 256;
            // The value seen after a cycle belongs to its last frame, number done + 255 counted
            // from the start of the ramp. With 882 frames the first cycle ends at 255 / 882 =
            // 0.289, so a post gain going from 0.7 to 0.2 should read about 0.555.
            const float progress = std::min(1.0f, float(done + 255) / float(frames));
            ASSERT_NEAR(unit->kernel().internalData().values[c.address],
                        from + (c.expectedGoal - from) * progress, 1e-3)
                << "address " << c.address << " after " << done + 256;
        }
        EXPECT_EQ(unit->kernel().ramper(c.address).internalData().duration, frames);
    }
}

TEST_F(SXRhinoGuitarProcessorTest, TheNodeStoresAsGivenAndTheUnitClampsBeforeSetUp) {
    // Here value is what the node is given and must report back unchanged, while held is what the
    // kernel keeps after limiting, such as 12 against 10 for the pre gain.
    struct Case {
        std::function<void(SXRhinoGuitarProcessor&, double)> set;
        std::function<double(const SXRhinoGuitarProcessor&)> stored;
        AUParameterAddress address;
        double value;
        float held;
    };
    const Case cases[] = {
        {&SXRhinoGuitarProcessor::setPreGain, &SXRhinoGuitarProcessor::preGain, RhinoKernel::preGainAddress, 12, 10},
        {&SXRhinoGuitarProcessor::setPostGain, &SXRhinoGuitarProcessor::postGain, RhinoKernel::postGainAddress, 0.3, 0.3f},
        {&SXRhinoGuitarProcessor::setLowGain, &SXRhinoGuitarProcessor::lowGain, RhinoKernel::lowGainAddress, -4, -1},
        {&SXRhinoGuitarProcessor::setMidGain, &SXRhinoGuitarProcessor::midGain, RhinoKernel::midGainAddress, 0.5, 0.5f},
        {&SXRhinoGuitarProcessor::setHighGain, &SXRhinoGuitarProcessor::highGain, RhinoKernel::highGainAddress, 2, 1},
        {&SXRhinoGuitarProcessor::setDistortion, &SXRhinoGuitarProcessor::distortion, RhinoKernel::distortionAddress, 0.5,
         1},
    };
    for (const auto& c : cases) {
        auto node = SXRhinoGuitarProcessor::make();
        ASSERT_TRUE(node->internalAU());
        c.set(*node, c.value);
        EXPECT_EQ(c.stored(*node), c.value);
        // No render has run since the write, so the kernel must hold the limited value immediately
        // instead of gliding to it.
        EXPECT_EQ(node->internalAU()->kernel().internalData().values[c.address], c.held) << c.address;
        EXPECT_EQ(node->internalAU()->kernel().getParameter(c.address), c.held) << c.address;
    }
}

TEST_F(SXRhinoGuitarProcessorTest, TheNodeIsRegisteredAndPassesItsValuesAndRampDuration) {
    // Apart from the ramp time, the values used here are exact in binary, so the node's doubles
    // and the unit's floats can be compared for equality.
    auto node = SXRhinoGuitarProcessor::make(nullptr, 2, 0.5, 0.25, -0.25, 0.5, 4);
    auto d = SXRhinoGuitarProcessor::ComponentDescription();
    EXPECT_EQ(d.componentType, fourCC("aufx"));
    EXPECT_EQ(d.componentSubType, fourCC("dlrh"));
    EXPECT_EQ(d.componentManufacturer, fourCC("Snrx"));
    EXPECT_EQ(node->avAudioUnit()->name(), "Local SXRhinoGuitarProcessor");
    ASSERT_TRUE(node->distortionParameter());
    auto& au = *node->internalAU();
    EXPECT_EQ(au.preGain(), 2);
    EXPECT_EQ(au.postGain(), 0.5f);
    EXPECT_EQ(au.lowGain(), 0.25f);
    EXPECT_EQ(au.midGain(), -0.25f);
    EXPECT_EQ(au.highGain(), 0.5f);
    EXPECT_EQ(au.distortion(), 4);

    node->setRampDuration(0.3);
    EXPECT_EQ(node->rampDuration(), 0.3);
    EXPECT_EQ(au.rampDuration(), 0.3);

    EXPECT_TRUE(node->isStarted());
    node->stop();
    EXPECT_FALSE(node->isStarted());
    node->start();
    EXPECT_TRUE(node->isStarted());

    // Built by the constructor rather than by make, the node has no unit behind it. Setters must
    // still store their value, and start must leave it not started.
    SXRhinoGuitarProcessor idle(5, 0.7, 0, 0, 0, 1);  // no unit: stores only
    idle.setPreGain(3);
    idle.start();
    EXPECT_EQ(idle.preGain(), 3);
    EXPECT_FALSE(idle.isStarted());
}

TEST_F(SXRhinoGuitarProcessorTest, InTheEngineItDistortsAndGlidesAndPassesWhenStopped) {
    OfflineChainRig rig;
    auto source = rig.source(0.2f, 220);
    auto node = SXRhinoGuitarProcessor::make(source, 1, 0.7, 0, 0, 0, 1);
    rig.play(node);
    ASSERT_TRUE(node->internalAU()->isSetUp());
    auto mild = rig.render(8192);
    // Measures distortion as the third harmonic (660 Hz) relative to the 220 Hz fundamental, so a
    // mere change of loudness cancels out. Only the last 4096 samples count, which keeps the start
    // of each render out of the measurement.
    auto thd = [](const std::vector<float>& out) {
        auto tail = SignalAnalysis::slice(out, out.size() - 4096, 4096);
        return SignalAnalysis::toneAmplitude(tail, 660, SXSettings::sampleRate()) /
               SignalAnalysis::toneAmplitude(tail, 220, SXSettings::sampleRate());
    };

    node->setRampDuration(0.05);
    node->setDistortion(12);  // glides, and the node keeps what it was given
    EXPECT_EQ(node->distortion(), 12);
    // Shorter than the glide on purpose: 0.05 s is 2205 frames at 44100 Hz, so after 512 frames
    // the amount must lie strictly between 1 and 12.
    rig.render(512);
    const float midway = node->internalAU()->kernel().internalData().values[RhinoKernel::distortionAddress];
    EXPECT_GT(midway, 1.0f);
    EXPECT_LT(midway, 12.0f);
    // This render outlasts the rest of the glide, and the tail that thd reads begins after the
    // amount has reached 12.
    auto hard = rig.render(8192);
    EXPECT_EQ(node->internalAU()->kernel().internalData().values[RhinoKernel::distortionAddress], 12.0f);
    EXPECT_GT(thd(hard), 3 * thd(mild));

    node->stop();
    auto dry = rig.render(4096);
    EXPECT_NEAR(SignalAnalysis::peak(dry), 0.2, 1e-3);
    // The source's own sine, neither shaped nor rescaled.
    EXPECT_NEAR(SignalAnalysis::toneAmplitude(dry, 220, SXSettings::sampleRate()), 0.2, 1e-4);
    // A pure sine of peak 0.2 has an RMS of 0.2 / sqrt(2), about 0.141. Added harmonics or
    // clipping would upset this even with the peak unchanged.
    EXPECT_NEAR(SignalAnalysis::rms(dry), 0.2 / std::sqrt(2.0), 1e-3);
}

}  // namespace
