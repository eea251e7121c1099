/*
 * Tests the sampler's audio unit by itself, with no node or engine around it. Each test gets its
 * own unit from makeSamplerUnit(); the parameter tests then compare what the tree and the
 * properties say with what the kernel behind dsp() holds at the same address. The silence test
 * loads a recording, builds the key map, allocates render resources and then calls the render
 * block by hand, so state carries from one step to the next. The last test uses a second thread to
 * show that changes of sample data wait while a render cycle is open.
 */
#include "AUParameterHelpers.h"
#include "AVAudioUnit.h"
#include "SXComponent.h"
#include "AudioComponentDescriptions.h"
#include "SXSamplerAudioUnit.h"
#include "SXSamplerDSP.h"
#include "SamplerTestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Registers the subclass under its description, instantiates it through AVAudioUnit and hands back
// the unit inside. Registration has to come first, since instantiation finds the class by that
// description. The result is null if no node arrives or its unit is of another class, so callers
// assert on it before use.
std::shared_ptr<SXSamplerAudioUnit> makeSamplerUnit() {
    const AudioComponentDescription description{fourCC("aumu"), fourCC("SXss"), fourCC("Snrx"), 2, 0};
    AUAudioUnit::registerSubclass<SXSamplerAudioUnit>(description, "Local SXSampler", 0xFFFFFFFF);
    std::shared_ptr<AVAudioUnit> node;
    // The callback writes to a local by reference and node is read on the next line, so this
    // relies on the callback having run by the time instantiate returns.
    AVAudioUnit::instantiate(description, 0,
                             [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { node = u; });
    return node ? std::dynamic_pointer_cast<SXSamplerAudioUnit>(node->auAudioUnit()) : nullptr;
}

}  // namespace

TEST(SXSamplerAudioUnit, TreeListsTheParametersInOrderWithTheirNamesRangesAndInitialValues) {
    auto unit = makeSamplerUnit();
    ASSERT_NE(unit, nullptr);
    // One expected parameter. The type of unit is int so that the table can hold the raw unit
    // number, compared after a cast.
    struct Row {
        AUParameterAddress address;
        const char* identifier;
        const char* name;
        AUValue min, max;
        int unit;
        bool ramps;
        AUValue initial;
    };
    // Rows stand in the order of the tree's children, which is not address order: 37 and 38 come
    // between 31 and 32, and the last three are 34, 36, 35. Sorting this table by address would
    // break the comparison by index below.
    const Row rows[] = {
        {0, "masterVolume", "Master Volume", 0, 1, 0, true, 1},
        {1, "pitchBend", "Pitch Offset (semitones)", -1000, 1000, 10, true, 0},
        {2, "vibratoDepth", "Vibrato amount (semitones)", 0, 24, 10, true, 0},
        {3, "vibratoFrequency", "Vibrato Speed (hz)", 0, 200, 8, true, 5},
        {4, "voiceVibratoDepth", "Per-Voice Vibrato amount (semitones)", 0, 24, 10, true, 0},
        {5, "voiceVibratoFrequency", "Per-Voice Vibrato Speed (hz)", 0, 200, 8, true, 5},
        {6, "filterCutoff", "Filter cutoff (harmonic))", 1, 1000, 25, true, 4},
        {7, "filterStrength", "Filter EG strength", 0, 1000, 25, true, 20},
        {8, "filterResonance", "Filter resonance (dB))", -20, 20, 13, true, 0},
        {9, "glideRate", "Glide rate (sec/octave))", 0, 10, 4, true, 0},
        {10, "attackDuration", "Amplitude Attack duration (seconds)", 0, 1000, 4, false, 0},
        {11, "holdDuration", "Amplitude Hold duration (seconds)", 0, 1000, 4, false, 0},
        {12, "decayDuration", "Amplitude Decay duration (seconds)", 0, 1000, 4, false, 0},
        {13, "sustainLevel", "Amplitude Sustain level (fraction)", 0, 1, 0, false, 1},
        {14, "releaseHoldDuration", "Amplitude Release-Hold duration (seconds)", 0, 1000, 4, false, 0},
        {15, "releaseDuration", "Amplitude Release duration (seconds)", 0, 1000, 4, false, 0},
        {16, "filterAttackDuration", "Filter Attack duration (seconds)", 0, 1000, 4, false, 0},
        {17, "filterDecayDuration", "Filter Decay duration (seconds)", 0, 1000, 4, false, 0},
        {18, "filterSustainLevel", "Filter Sustain level (fraction)", 0, 1, 0, false, 1},
        {19, "filterReleaseDuration", "Filter Release duration (seconds)", 0, 1000, 4, false, 0},
        {20, "filterEnable", "Filter Enable", 0, 1, 2, false, 0},
        {21, "restartVoiceLFO", "Restart Voice LFO", 0, 1, 2, false, 0},
        {22, "pitchAttackDuration", "Pitch Attack duration (seconds)", 0, 1000, 4, false, 0},
        {23, "pitchDecayDuration", "Pitch Decay duration (seconds)", 0, 1000, 4, false, 0},
        {24, "pitchSustainLevel", "Pitch Sustain level (fraction)", 0, 1, 0, false, 0},
        {25, "pitchReleaseDuration", "Pitch Release duration (seconds)", 0, 1000, 4, false, 0},
        // Ramped in the kernel, which takes the written 0 at once: the unit does not render yet.
        {26, "pitchADSRSemitones", "Pitch EG Amount", -100, 100, 0, false, 0},
        {27, "loopThruRelease", "Loop Thru Release", 0, 1, 2, false, 0},
        {28, "monophonic", "Monophonic Mode", 0, 1, 2, false, 0},
        {29, "legato", "Legato Mode", 0, 1, 2, false, 0},
        {30, "isOSC", "OSC Mode", 0, 1, 2, false, 0},
        {31, "oscWidth", "Osc Width", 0, 127, 0, false, 10},  // the kernel's own starting value
        {37, "keyTracking", "Key Tracking", -2, 2, 0, false, 1},
        {38, "filterEnvelopeVelocityScaling", "Filter Envelope Velocity Scaling", 0, 1, 0, false, 0},
        {32, "isVintageFilterADSR", "Vintage Filter ADSR", 0, 1, 2, false, 0},
        {33, "isJunoFilter", "Juno Filter", 0, 1, 2, false, 0},
        {34, "isGlideOn", "Glide On", 0, 1, 2, false, 1},
        {36, "keyATuning", "Key A Tuning", 100, 1000, 0, false, 440},
        {35, "userCutoff", "User Cutoff", 0, 22050, 0, false, 22050},
    };
    const auto& children = unit->parameterTree()->children();
    // Must stop the test on a mismatch, because the loop indexes children by the table's size.
    ASSERT_EQ(children.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        auto p = std::dynamic_pointer_cast<AUParameter>(children[i]);
        ASSERT_NE(p, nullptr);
        SCOPED_TRACE(r.identifier);
        EXPECT_EQ(p->identifier(), r.identifier);
        EXPECT_EQ(p->displayName(), r.name);
        EXPECT_EQ(p->address(), r.address);
        EXPECT_EQ(p->minValue(), r.min);
        EXPECT_EQ(p->maxValue(), r.max);
        EXPECT_EQ(int(p->unit()), r.unit);
        // Both values have the readable and writable bits, 30 and 31; a ramping parameter adds bit
        // 25, 0x02000000, which makes 0xC2000000.
        EXPECT_EQ(p->flags(), r.ramps ? 0xC2000000u : 0xC0000000u);
        EXPECT_FLOAT_EQ(p->value(), r.initial);
        // The tree and the kernel are read separately, so a tree that shows a value the kernel
        // never received is caught here.
        EXPECT_FLOAT_EQ(unit->dsp()->getParameter(r.address), r.initial);
    }
    // Address 39 is the ramp duration, which the next test reads from the kernel; the tree does
    // not offer it.
    EXPECT_EQ(unit->parameterTree()->parameterWithAddress(39), nullptr);
}

TEST(SXSamplerAudioUnit, TreeWritesAndPropertiesReachTheirKernelAddresses) {
    auto unit = makeSamplerUnit();
    ASSERT_NE(unit, nullptr);
    auto* dsp = unit->dsp();
    parameterForKey(*unit->parameterTree(), "isJunoFilter")->setValue(1);
    EXPECT_EQ(dsp->getParameter(33), 1.0f);
    parameterForKey(*unit->parameterTree(), "keyTracking")->setValue(0.5f);
    EXPECT_EQ(dsp->getParameter(37), 0.5f);
    // The kernel gets its sample rate with the render resources, and the ramp duration is set only
    // after that, so that it can be read back in seconds.
    unit->allocateRenderResources();
    unit->setRampDuration(0.02);
    EXPECT_NEAR(dsp->getParameter(39), 0.02f, 1e-4);
    EXPECT_EQ(unit->rampDuration(), 0.02);
    unit->setIsLegato(1);
    EXPECT_EQ(dsp->getParameter(29), 1.0f);
    // The fraction is dropped on the way: 1234.9 arrives as 1234, where rounding would give 1235.
    unit->setUserCutoff(1234.9);
    EXPECT_EQ(dsp->getParameter(35), 1234.0f);
    unit->setLoop(true);
    EXPECT_EQ(dsp->getParameter(27), 1.0f);
    unit->deallocateRenderResources();
}

TEST(SXSamplerAudioUnit, IsAClearingInPlaceGenerator) {
    auto unit = makeSamplerUnit();
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->canProcessInPlace());
    EXPECT_TRUE(unit->shouldClearOutputBuffer());
    EXPECT_TRUE(unit->isSetUp());
    // The name is the one makeSamplerUnit() registered the class with.
    EXPECT_EQ(unit->audioUnitName().value_or(""), "Local SXSampler");
}

// A render whose output is all +0 is marked silent, so that a mixer may leave it out: with no voice, and with
// voices playing on under a master volume of 0. Sound is never marked, and the unheard voices sound on from
// where they have got to once the volume comes back.
TEST(SXSamplerAudioUnit, MarksPositiveZeroOutputSilentWhateverItsVoicesDo) {
    auto unit = makeSamplerUnit();
    ASSERT_NE(unit, nullptr);
    // The note is played at the recording's own pitch and has to last through three steps of 100
    // calls with 64 frames, 19200 frames in all, well within the 44100 asked for here.
    std::vector<float> recording = SamplerTestSignals::saw(220.0, 44100.0, 44100);
    unit->loadSampleData({SamplerTestSignals::descriptor(57, 220.0f), 44100.0f, false, 1, int(recording.size()),
                          recording.data()});
    unit->buildSimpleKeyMap();
    unit->allocateRenderResources();
    auto render = unit->renderBlock();
    constexpr uint32_t kFrames = 64;
    std::vector<float> out[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    AudioBufferListStorage list(2);
    AudioTimeStamp ts{};
    // What one render call gave: whether it set the silence flag, and whether the bits of every
    // sample were zero.
    struct Call {
        bool marked = false;
        bool positiveZero = true;
    };
    // `cycles` calls; the last one's mark and output.
    auto renderCycles = [&](int cycles) {
        Call last;
        for (int i = 0; i < cycles; ++i) {
            // The list is filled in anew for each call, so that no pointer or size a call may have
            // changed is carried into the next; 64 frames of 4-byte floats make 256 bytes.
            for (int c = 0; c < 2; ++c) list.list()->mBuffers[c] = {1, kFrames * 4, out[c].data()};
            // Starts from zero in each call, so a mark can come from this call alone.
            AudioUnitRenderActionFlags flags = 0;
            EXPECT_EQ(render(&flags, &ts, kFrames, 0, list.list(), nullptr), noErr);
            // Moves on by the frames just rendered, so that the calls form one unbroken timeline.
            ts.mSampleTime += kFrames;
            last.marked = (flags & kAudioUnitRenderAction_OutputIsSilence) != 0;
            last.positiveZero = true;
            // Bits are compared instead of values, because -0.0f equals 0.0f although its bits are
            // 0x80000000.
            for (const auto& channel : out)
                for (float sample : channel) last.positiveZero = last.positiveZero && std::bit_cast<uint32_t>(sample) == 0;
            // Holds for each call, those in the middle of a volume ramp included, and in one
            // direction: a marked call must be all zero, while an unmarked one may be zero too.
            EXPECT_TRUE(!last.marked || last.positiveZero) << "a call marked silent held sound";
        }
        return last;
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        bool marked;
    };
    // The order matters, as each step goes on from the voices and volume the one before it left.
    // The note is started once and must still sound in the last step, after 6400 frames at volume
    // 0.
    const Step steps[] = {
        {"no voice", [] {}, true},
        {"a note heard", [&] { unit->playNote(57, 100, 0); }, false},
        {"the note under a master volume of 0", [&] { unit->setMasterVolume(0); }, true},
        {"the note heard again", [&] { unit->setMasterVolume(1); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const Call last = renderCycles(100);  // past any volume ramp
        EXPECT_EQ(last.marked, step.marked);
        EXPECT_EQ(last.positiveZero, step.marked);
    }
    unit->deallocateRenderResources();
}

// The kernel's core renders in the cycles of the hold the unit is given (an engine's), and counts itself in no
// further: a sample load or key map on another thread waits out that hold's cycle in progress, the hold given
// before or after the kernel had its recordings.
TEST(SXSamplerAudioUnit, SampleDataChangesOnAnotherThreadWaitOutACycleOfTheUnitsHold) {
    auto unit = makeSamplerUnit();
    ASSERT_NE(unit, nullptr);
    std::vector<float> recording = SamplerTestSignals::saw(220.0, 44100.0, 4410);
    // Holds a pointer into recording, which therefore has to outlive the loads on the other
    // thread.
    const SXSampleDataDescriptor data{SamplerTestSignals::descriptor(57, 220.0f), 44100.0f, false, 1,
                                      int(recording.size()), recording.data()};
    unit->allocateRenderResources();
    // The first pass gives the hold before the kernel has any recordings, the second after it has
    // them.
    for (int replaced = 0; replaced < 2; ++replaced) {
        // A new hold in each pass: in the second, the change must wait on this one and no longer
        // on the first.
        auto hold = std::make_shared<AURenderCycleHold>();
        unit->setRenderCycleHold(hold);
        // Opens a cycle as the render thread would. It sits in an optional so that it can be ended
        // at a chosen moment, not at the end of the scope.
        std::optional<AURenderCycleHold::Cycle> cycle(std::in_place, *hold);
        std::atomic<bool> changed{false};
        std::thread changer([&] {
            unit->loadSampleData(data);
            unit->buildSimpleKeyMap();
            changed = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // An EXPECT, so that a failure still reaches the join below; leaving the scope with the
        // thread unjoined would end the process.
        EXPECT_FALSE(changed.load()) << replaced;
        // The cycle has to end before the join, as the thread is waiting for it and the join would
        // never return.
        cycle.reset();
        changer.join();
    }
    unit->deallocateRenderResources();
}
