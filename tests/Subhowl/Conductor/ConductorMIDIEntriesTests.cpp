#include "ConductorFixture.h"

#include "MIDITestBackend.h"
#include "RenderThreadScope.h"
#include "SXMIDIControl.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

using P = BaseParameter;

class ConductorMIDIEntriesTest : public ConductorFixture {
protected:
    void noteOn(uint8_t note, uint8_t velocity, uint8_t channel = 0) {
        conductor->receivedMIDINoteOn(note, velocity, channel, std::nullopt, 0);
    }
    void noteOff(uint8_t note, uint8_t channel = 0) { conductor->receivedMIDINoteOff(note, 64, channel, std::nullopt, 0); }
    void controller(uint8_t number, uint8_t value, uint8_t channel = 0) {
        conductor->receivedMIDIController(number, value, channel, std::nullopt, 0);
    }
    static std::shared_ptr<SubhowlPreset> preset(const std::string& name, int64_t position) {
        auto p = SubhowlPreset::make(name);
        p->setPosition(position);
        return p;
    }

    static constexpr double kAudible = 0.01;
};

TEST_F(ConductorMIDIEntriesTest, ChannelFilterAdmitsTheChosenChannelOrAllInOmni) {
    struct Case {
        bool omni;
        uint8_t channelIn, channel;
        bool plays;
    };
    const std::vector<Case> cases{{false, 2, 2, true}, {false, 2, 3, false}, {true, 2, 3, true}, {true, 0, 15, true}};
    startRendering();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "omni " << c.omni << " in " << int(c.channelIn) << " on " << int(c.channel));
        conductor->setOmniMode(c.omni);
        conductor->setMidiChannelIn(c.channelIn);
        clearPosted();
        noteOn(36, 100, c.channel);
        EXPECT_EQ(level(0.1) > kAudible, c.plays);
        EXPECT_EQ(postedOf(LocalNotificationCenter::keyPressedViaMIDI()).size(), c.plays ? 1u : 0u);
        noteOff(36, c.channel);
        EXPECT_EQ(postedOf(LocalNotificationCenter::keyReleasedViaMIDI()).size(), c.plays ? 1u : 0u);
        conductor->receivedMIDIPitchWheel(0, c.channel, std::nullopt, 0);  // the wheel has no channel filter
        EXPECT_NEAR(conductor->subhowl()->core()->sampler1PitchBend(), -2, 1e-6);
        conductor->receivedMIDIPitchWheel(8192, c.channel, std::nullopt, 0);
        level(0.5);  // release
    }
}

TEST_F(ConductorMIDIEntriesTest, NoteOnWithVelocityZeroIsANoteOffThatHoldIgnores) {
    startRendering();
    noteOn(36, 100);
    EXPECT_GT(level(0.1), kAudible);
    noteOn(36, 0);
    EXPECT_LT(tailLevel(0.5), kAudible / 10);
    auto pressed = postedOf(LocalNotificationCenter::keyPressedViaMIDI());
    auto released = postedOf(LocalNotificationCenter::keyReleasedViaMIDI());
    ASSERT_EQ(pressed.size(), 1u);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(*released[0].notification.value<uint8_t>(LocalNotificationCenter::keyKey), 36);

    // While held, MIDI note-offs (velocity 0 included) are ignored; the keyboard's are not.
    conductor->setHoldMode(true);
    noteOn(36, 100);
    noteOn(36, 0);
    noteOff(36);
    EXPECT_GT(tailLevel(0.6), kAudible);
    EXPECT_EQ(postedOf(LocalNotificationCenter::keyReleasedViaMIDI()).size(), 1u);
    conductor->noteOff(36, 0);
    EXPECT_LT(tailLevel(0.5), kAudible / 10);
}

TEST_F(ConductorMIDIEntriesTest, KeyboardPlaysOnTheInputChannelWithoutNotifying) {
    startRendering();
    conductor->setOmniMode(false);
    conductor->setMidiChannelIn(5);
    conductor->noteOn(36, 100, 0);
    EXPECT_GT(level(0.1), kAudible);
    conductor->noteOff(36, 0);
    EXPECT_LT(tailLevel(0.5), kAudible / 10);
    EXPECT_TRUE(postedOf(LocalNotificationCenter::keyPressedViaMIDI()).empty());
    EXPECT_TRUE(postedOf(LocalNotificationCenter::keyReleasedViaMIDI()).empty());
}

TEST_F(ConductorMIDIEntriesTest, NotesWaitForPlaybackToBeEnabled) {
    startRendering();
    conductor->subhowl()->setEnablePlayback(false);
    noteOn(36, 100);
    EXPECT_LT(level(0.1), kAudible / 10);
    EXPECT_EQ(postedOf(LocalNotificationCenter::keyPressedViaMIDI()).size(), 1u);
    conductor->subhowl()->setEnablePlayback(true);
}

TEST_F(ConductorMIDIEntriesTest, SustainPedalHoldsReleasedNotes) {
    startRendering();
    noteOn(36, 100);
    render(0.05);
    controller(64, 1);
    noteOff(36);
    EXPECT_GT(tailLevel(0.6), kAudible);
    controller(64, 0);
    EXPECT_LT(tailLevel(0.5), kAudible / 10);
}

TEST_F(ConductorMIDIEntriesTest, LearnedControllersSetTheirParametersInOrder) {
    conductor->volumeMasterControl()->setMidiControllers({7});
    conductor->filterCutoffControl()->setMidiControllers({9, 7});
    set(P::cutoff, 0.2f);
    clearPosted();
    controller(7, 127);
    EXPECT_EQ(read(P::volume), 1.0f);
    EXPECT_NEAR(read(P::cutoff), 1.0f, 1e-6);
    auto notes = postedOf();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].name, P(P::volume).identifier());
    EXPECT_EQ(notes[1].name, P(P::cutoff).identifier());

    controller(9, 0);
    EXPECT_NEAR(conductor->subhowl()->filter()->cutoffFrequency(), 30, 1e-6);
    conductor->setOmniMode(false);
    conductor->setMidiChannelIn(1);
    controller(9, 127, 2);  // another channel: ignored
    EXPECT_NEAR(conductor->subhowl()->filter()->cutoffFrequency(), 30, 1e-6);
}

// The settings file's bindings are applied and collected through the conductor; controllers read what it applied.
TEST_F(ConductorMIDIEntriesTest, LearnDefinitionsAppliedOnTheConductorBindItsControllers) {
    conductor->applyMIDICCDefinitions({{"subhowlcutoff", {74, 200}}, {"subhowlvolumeControl", {7}},
                                       {"subhowlnothing", {9}}});
    const auto definitions = conductor->collectMIDICCDefinitions();
    ASSERT_EQ(definitions.size(), BaseParameter::caseCount);
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        const BaseParameter which = BaseParameter::parameterOrder()[i];
        SCOPED_TRACE(which.identifier());
        EXPECT_EQ(definitions[i].identifier, which.fullIdentifier());
        const auto expected = which == P::cutoff   ? std::vector<uint8_t>{74, 200}
                              : which == P::volume ? std::vector<uint8_t>{7}
                                                   : std::vector<uint8_t>{};
        EXPECT_EQ(definitions[i].ccs, expected);
    }
    set(P::cutoff, 0.2f);
    controller(74, 127);
    EXPECT_NEAR(read(P::cutoff), 1.0f, 1e-6);
    controller(9, 0);  // bound to a name no parameter has
    EXPECT_NEAR(read(P::cutoff), 1.0f, 1e-6);

    conductor->applyMIDICCDefinitions({{"subhowlcutoff", {}}});  // unlearned
    controller(74, 0);
    EXPECT_NEAR(read(P::cutoff), 1.0f, 1e-6);
    EXPECT_TRUE(conductor->filterCutoffControl()->midiControllers().empty());
}

// A host's render thread delivers controllers and the pitch wheel: the notices they post reach observers on
// the main queue, in order, named and filled in as when the same messages come on another thread.
TEST_F(ConductorMIDIEntriesTest, NoticesOfMessagesOnARenderThreadArriveOnTheMainQueueAsBefore) {
    conductor->volumeMasterControl()->setMidiControllers({7});
    conductor->filterCutoffControl()->setMidiControllers({9, 7});
    const auto messages = [&] {
        controller(7, 100);
        controller(1, 64);
        controller(20, 5);
        conductor->receivedMIDIPitchWheel(4096, 0, std::nullopt, 0);
        set(P::glide, 0.3f);
    };
    const auto seen = [&] {
        std::vector<std::string> lines;
        for (const auto& p : postedOf()) {
            std::string line = p.name;
            for (const auto& [key, value] : p.notification.userInfo) line += " " + key;
            if (auto* x = p.notification.value<float>(LocalNotificationCenter::normalizedKey)) line += std::to_string(*x);
            if (auto* x = p.notification.value<float>(LocalNotificationCenter::pitchBendKey)) line += std::to_string(*x);
            if (auto* x = p.notification.value<uint8_t>(LocalNotificationCenter::modwheelKey)) line += std::to_string(*x);
            lines.push_back(line);
        }
        clearPosted();
        return lines;
    };
    DispatchQueue::main().drain();
    clearPosted();
    // The shared centre's count, since the start.
    const std::size_t droppedBefore = LocalNotificationCenter::shared()->droppedNotificationCount();
    messages();
    const auto direct = seen();
    ASSERT_EQ(direct.size(), 5u);

    std::thread([&] {
        const RenderThreadScope rendering;
        messages();
    }).join();
    EXPECT_TRUE(seen().empty()) << "observers ran on the render thread";
    DispatchQueue::main().drain();
    EXPECT_EQ(seen(), direct);
    EXPECT_EQ(LocalNotificationCenter::shared()->droppedNotificationCount(), droppedBefore);
}

TEST_F(ConductorMIDIEntriesTest, ModWheelStoresItsValueAndFollowsTheRouting) {
    struct Case {
        ModwheelDestination dest;
        uint8_t value;
        double vibrato;
    };
    const double semitones = conductor->subhowl()->vibratoSemitones();
    const std::vector<Case> cases{{ModwheelDestination::vibrato, 127, semitones},
                                  {ModwheelDestination::noDestination, 64, semitones},
                                  {ModwheelDestination::vibrato, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.value));
        conductor->setModwheelDest(c.dest);
        clearPosted();
        controller(1, c.value);
        EXPECT_EQ(conductor->modValue(), c.value);
        for (const auto& sampler : samplers()) EXPECT_NEAR(sampler->vibratoDepth(), c.vibrato, 1e-6);
        auto notes = postedOf(LocalNotificationCenter::modWheelViaMIDI());
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(*notes[0].notification.value<uint8_t>(LocalNotificationCenter::modwheelKey), c.value);
    }
}

TEST_F(ConductorMIDIEntriesTest, PitchWheelMapsFourteenBitsOntoTheBend) {
    struct Case {
        uint16_t wheel;
        float x;
        double bend;
    };
    conductor->setPitchBendUpperSemitones(12);
    conductor->setPitchBendLowerSemitones(3);
    const std::vector<Case> cases{{0, 0, -3}, {8192, 0.5f, 0}, {16383, 16383.0f / 16384.0f, (16383.0 / 8192 - 1) * 12},
                                  {4096, 0.25f, -1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wheel);
        clearPosted();
        conductor->receivedMIDIPitchWheel(c.wheel, 9, std::nullopt, 0);
        EXPECT_NEAR(conductor->subhowl()->core()->sampler1PitchBend(), c.bend, 1e-5);
        auto notes = postedOf(LocalNotificationCenter::pitchBendViaMIDI());
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(*notes[0].notification.value<float>(LocalNotificationCenter::pitchBendKey), c.x);
    }
}

// Reset All Controllers puts the wheels at rest, shown so, and lifts the sustain pedal; a binding to its number,
// as an old settings file may hold, drives nothing.
TEST_F(ConductorMIDIEntriesTest, ResetAllControllersPutsTheWheelsAtRestAndDrivesNoParameter) {
    conductor->setModwheelDest(ModwheelDestination::vibrato);
    conductor->filterCutoffControl()->setMidiControllers({SXMIDIControl::allControllersOff});
    set(P::cutoff, 0.2f);
    startRendering();
    controller(1, 127);
    conductor->receivedMIDIPitchWheel(16383, 0, std::nullopt, 0);
    controller(64, 127);
    noteOn(36, 100);
    render(0.05);
    noteOff(36);
    ASSERT_GT(tailLevel(0.6), kAudible) << "the pedal holds the note";
    clearPosted();

    controller(SXMIDIControl::allControllersOff, 0);
    EXPECT_EQ(conductor->modValue(), 0);
    for (const auto& sampler : samplers()) EXPECT_EQ(sampler->vibratoDepth(), 0);
    EXPECT_EQ(conductor->subhowl()->core()->sampler1PitchBend(), 0);
    const auto wheel = postedOf(LocalNotificationCenter::modWheelViaMIDI());
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(*wheel[0].notification.value<uint8_t>(LocalNotificationCenter::modwheelKey), 0);
    const auto bend = postedOf(LocalNotificationCenter::pitchBendViaMIDI());
    ASSERT_EQ(bend.size(), 1u);
    EXPECT_EQ(*bend[0].notification.value<float>(LocalNotificationCenter::pitchBendKey), 0.5f);
    EXPECT_NEAR(read(P::cutoff), 0.2f, 1e-6);
    EXPECT_TRUE(postedOf(P(P::cutoff).identifier()).empty());
    EXPECT_LT(tailLevel(0.5), kAudible / 10) << "the pedal let go of the note";
}

TEST_F(ConductorMIDIEntriesTest, ProgramChangeLoadsThePresetAtThatPosition) {
    auto list = std::make_shared<PresetsList>(nullptr);
    list->setPresets({preset("zero", 0), preset("three", 3), preset("one", 1), preset("two", 2), preset("one again", 1)});
    struct Case {
        std::size_t presetCount;
        uint8_t program;
        const char* loaded;  // none: nothing happens
    };
    const std::vector<Case> cases{{4, 5, "one"}, {4, 2, "two"}, {5, 9, nullptr}, {0, 1, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.presetCount << " presets, program " << int(c.program));
        auto presets = list->presets();
        presets.resize(c.presetCount);
        auto used = std::make_shared<PresetsList>(nullptr);
        used->setPresets(presets);
        conductor->setPresetsList(used);
        conductor->setCurrentPreset(nullptr);
        conductor->receivedMIDIProgramChange(c.program, 0, std::nullopt, 0);
        DispatchQueue::main().drain();
        if (c.loaded) {
            ASSERT_NE(conductor->currentPreset(), nullptr);
            EXPECT_EQ(conductor->currentPreset()->name(), c.loaded);
        } else {
            EXPECT_EQ(conductor->currentPreset(), nullptr);
        }
    }
    // Filtered by channel like notes.
    auto used = std::make_shared<PresetsList>(nullptr);
    used->setPresets({preset("zero", 0)});
    conductor->setPresetsList(used);
    conductor->setOmniMode(false);
    conductor->receivedMIDIProgramChange(0, 4, std::nullopt, 0);
    DispatchQueue::main().drain();
    EXPECT_EQ(conductor->currentPreset(), nullptr);
}

TEST_F(ConductorMIDIEntriesTest, SetupChangesOpenEachNewSourceOnce) {
    auto backend = MIDITestBackend::install();
    auto named = [&](const std::string& name) {
        std::vector<std::shared_ptr<MIDIInput>> found;
        for (const auto& input : conductor->midiInputs())
            if (input->name() == name) found.push_back(input);
        return found;
    };
    auto keys = backend->addSource("Conductor Keys", 7101);
    auto padsA = backend->addSource("Conductor Pads", 7102);
    auto padsB = backend->addSource("Conductor Pads", 7103);
    conductor->receivedMIDISetupChange();
    conductor->receivedMIDISetupChange();
    EXPECT_EQ(named("Conductor Keys").size(), 1u);
    EXPECT_EQ(named("Conductor Pads").size(), 2u);  // two sources, one name: both opened
    for (const auto& input : conductor->midiInputs()) EXPECT_TRUE(input->isOpen());
    auto ports = conductor->midi()->inputPorts();
    for (MIDIUniqueID uid : {7101, 7102, 7103}) EXPECT_TRUE(ports.count(uid)) << uid;

    const auto before = conductor->midiInputs().size();
    backend->addSource("Conductor Drums", 7104);
    conductor->receivedMIDISetupChange();
    EXPECT_EQ(conductor->midiInputs().size(), before + 1);
    EXPECT_EQ(named("Conductor Drums").size(), 1u);
    EXPECT_TRUE(conductor->midi()->inputPorts().count(7104));

    for (MIDIUniqueID uid : {7101, 7102, 7103, 7104}) conductor->midi()->closeInput(uid);
    (void)keys, (void)padsA, (void)padsB;
    backend->uninstall();
}


TEST_F(ConductorMIDIEntriesTest, APanicEndsEveryNoteAndForgetsTheHeldKeys) {
    // All Notes Off releases, All Sound Off silences within milliseconds; either way the hold switch does not keep the notes, and a
    // key let go later falls back to none of the keys held before (note 24 would sound at 32.7 Hz).
    set(P::release, 0.2f);  // about a second of release, told apart from a cut
    startRendering();
    const double oneCall = double(kCallFrames) / SXSettings::sampleRate();
    for (uint8_t panic : {uint8_t(SXMIDIControl::allNotesOff), uint8_t(SXMIDIControl::allSoundsOff)}) {
        SCOPED_TRACE(int(panic));
        conductor->setHoldMode(true);
        noteOn(24, 100);
        noteOn(36, 100);
        EXPECT_GT(level(0.3), kAudible);
        clearPosted();
        controller(panic, 0);
        // The samplers fall silent within milliseconds, and so does the little the effect chain still holds; a
        // release sounds on for a second.
        const auto next = render(2 * oneCall);
        const double fromTwelveMilliseconds =
            SignalAnalysis::rms(SignalAnalysis::slice(next, kCallFrames, next.size() - kCallFrames));
        if (panic == SXMIDIControl::allSoundsOff) {
            EXPECT_LT(fromTwelveMilliseconds, kAudible);
            EXPECT_LT(level(oneCall), kAudible / 10);
        } else {
            EXPECT_GT(fromTwelveMilliseconds, kAudible);
        }
        EXPECT_LT(tailLevel(3), kAudible / 10);
        EXPECT_EQ(postedOf(LocalNotificationCenter::allNotesOffViaMIDI()).size(), 1u);

        conductor->setHoldMode(false);
        noteOn(40, 100);
        EXPECT_GT(level(0.3), kAudible);
        noteOff(40);
        EXPECT_LT(tailLevel(3), kAudible / 10);
    }
}

// All Sound Off lands at its frame in the cycle, as a note does: the note sounds on up to it, then falls silent
// within a few milliseconds, moving from one sample to the next no more than twice as far as the held note does.
TEST_F(ConductorMIDIEntriesTest, AllSoundOffFadesOutFromItsFrameWithoutAStep) {
    using namespace SignalAnalysis;
    constexpr uint64_t kAt = 400;
    const double rate = SXSettings::sampleRate();
    set(P::modDepth, 0);            // the note holds its pitch
    set(P::superSustainEnable, 1);  // and its level
    startRendering();
    noteOn(36, 127);
    const auto held = render(0.5);
    const auto own = slice(held, held.size() / 2, held.size() / 2);
    ASSERT_GT(rms(own), kAudible);

    conductor->allSoundOff(kAt);  // the plug-in's entry, with the message's frame
    auto after = render(0.06);
    std::vector<float> joined(held.end() - 64, held.end());
    joined.insert(joined.end(), after.begin(), after.end());
    EXPECT_LT(largestSampleStep(joined), 2 * largestSampleStep(own));
    // Up to its frame the note peaks as it did; 40 ms after it, what the effects held of it has died away too.
    const std::size_t halfPeriod = std::size_t(rate / 65.4 / 2);
    EXPECT_GT(peak(slice(after, kAt - halfPeriod, halfPeriod)), 0.7 * peak(own));
    const std::size_t silentFrom = kAt + std::size_t(0.04 * rate);
    EXPECT_LT(peak(slice(after, silentFrom, after.size() - silentFrom)), 1e-4);
}

TEST_F(ConductorMIDIEntriesTest, AControllerSweepingTheVolumeGlidesWithoutAStep) {
    constexpr uint8_t kVolumeController = 7;
    constexpr int kStride = 16;  // controller values between two messages
    conductor->volumeMasterControl()->setMidiControllers({kVolumeController});
    controller(kVolumeController, 127);
    startRendering();
    noteOn(36, 127);
    const auto held = render(0.5);
    float peak = 0;
    for (std::size_t i = held.size() / 2; i < held.size(); ++i) peak = std::max(peak, std::abs(held[i]));
    ASSERT_GT(peak, 0.05f);

    // From one sample to the next the held 65.4 Hz sine moves at most by its slope; a volume change may add what
    // the framework's ramp allows a sample, no more.
    const double rate = SXSettings::sampleRate();
    const double rampFrames = std::max(1.0, std::round(SXSettings::rampDuration() * rate));
    const double bound = 1.25 * peak * (2 * M_PI * 65.40639 / rate + (kStride / 127.0) / rampFrames);
    std::vector<float> swept{held.back()};
    auto sweepTo = [&](int value) {
        controller(kVolumeController, uint8_t(value));
        const auto call = render(double(kCallFrames) / rate);
        swept.insert(swept.end(), call.begin(), call.end());
    };
    for (int value = 127 - kStride; value >= 0; value -= kStride) sweepTo(value);
    for (int value = kStride; value <= 127; value += kStride) sweepTo(value);
    double largest = 0;
    for (std::size_t i = 1; i < swept.size(); ++i) largest = std::max(largest, double(std::abs(swept[i] - swept[i - 1])));
    EXPECT_LT(largest, bound);
    EXPECT_LT(SignalAnalysis::rms(SignalAnalysis::slice(swept, 8 * kCallFrames, kCallFrames)),
              0.5 * SignalAnalysis::rms(SignalAnalysis::slice(held, held.size() - kCallFrames, kCallFrames)))
        << "the sweep turned the volume down";
    noteOff(36);
}

// A learned controller moving a continuous parameter under a held sine: a sweep of 200 messages over a second, or a
// controller jumping from end to end ten times. No step may stand out from the note's own, nor, in a sweep, any
// sudden bend of the wave (what the ear hears as a click when the step itself is small). A far jump glides in a
// straight line, whose two ends bend the wave more than the sine does, too gently to be heard.
TEST_F(ConductorMIDIEntriesTest, ALearnedControllerMovesItsParameterAsSmoothlyAsTheHeldNoteSounds) {
    using namespace SignalAnalysis;
    constexpr uint8_t kController = 20;
    struct Case {
        P parameter;
        bool sweeps;  // else jumps
    };
    const std::vector<Case> cases{{P::volume, true}, {P::cutoff, true}, {P::volume, false}, {P::distortAmount, false}};
    set(P::superSustainEnable, 1);  // the note holds its level
    set(P::modDepth, 0);            // and its pitch
    startRendering();
    const double rate = SXSettings::sampleRate();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parameter.identifier() << (c.sweeps ? " swept" : " jumping"));
        for (P p : {P::volume, P::cutoff, P::distortAmount}) set(p, 1);
        set(P::distortEnable, c.parameter == P::distortAmount);
        conductor->parameter(c.parameter)->setMidiControllers({kController});
        noteOn(36, 127);
        render(0.3);
        const auto own = render(1.5);
        const int messages = c.sweeps ? 200 : 10;
        std::vector<float> moved;
        for (int sent = 0; moved.size() < own.size();) {
            for (; sent < messages && sent * rate / messages < double(moved.size() + kCallFrames); ++sent)
                controller(kController, uint8_t(c.sweeps ? 127 - std::lround(127.0 * sent / (messages - 1))
                                                         : sent % 2 * 127));
            const auto call = render(double(kCallFrames) / rate);
            moved.insert(moved.end(), call.begin(), call.end());
        }
        EXPECT_LT(largestSampleStep(moved), 2 * largestSampleStep(own));
        if (c.sweeps) {
            EXPECT_LT(largestSlopeChange(moved), 2 * largestSlopeChange(own));
        }
        // Heard: at the end of the sweep, or after the first jump.
        const auto heardFrom = std::size_t((c.sweeps ? 1.0 : 0.05) * rate), heardFrames = std::size_t(0.05 * rate);
        const double before = rms(slice(own, heardFrom, heardFrames));
        EXPECT_GT(std::abs(rms(slice(moved, heardFrom, heardFrames)) - before), 0.1 * before);
        noteOff(36);
        conductor->parameter(c.parameter)->setMidiControllers({});
        render(0.5);
    }
}

TEST_F(ConductorMIDIEntriesTest, ASourceThatComesBackIsHeardAgainAndItsTickOpensAndClosesIt) {
    auto backend = MIDITestBackend::install();
    const auto& hub = conductor->midi();
    hub->addListener(conductor);
    auto heard = [&](MIDIEndpointRef source) {
        clearPosted();
        backend->inject(source, {{1, {0x90, 36, 100}}});
        MIDITestBackend::waitUntilDelivered();
        conductor->receivedMIDINoteOff(36, 0, 0, std::nullopt, 0);
        return postedOf(LocalNotificationCenter::keyPressedViaMIDI()).size() == 1;
    };
    auto comeBack = [&](MIDIEndpointRef& source) {
        backend->remove(source);
        conductor->receivedMIDISetupChange();
        source = backend->addSource("Returning Keys", 7301);
        conductor->receivedMIDISetupChange();
    };
    MIDIEndpointRef keys = backend->addSource("Returning Keys", 7301);
    conductor->receivedMIDISetupChange();
    const auto inputs = conductor->midiInputs();
    const auto input = *std::find_if(inputs.begin(), inputs.end(), [](const auto& i) { return i->name() == "Returning Keys"; });
    EXPECT_TRUE(heard(keys));

    // Gone, it is listed as gone with its tick kept; back under its name, it is the same entry and heard again.
    backend->remove(keys);
    conductor->receivedMIDISetupChange();
    EXPECT_FALSE(input->isPresent());
    EXPECT_TRUE(input->isOpen());
    keys = backend->addSource("Returning Keys", 7301);
    conductor->receivedMIDISetupChange();
    EXPECT_TRUE(input->isPresent());
    EXPECT_EQ(conductor->midiInputs().size(), inputs.size());
    EXPECT_TRUE(heard(keys));

    // Unticked it is not listened to, coming back or not; ticked again it is.
    conductor->setMIDIInputOpen(input, false);
    EXPECT_FALSE(heard(keys));
    comeBack(keys);
    EXPECT_FALSE(heard(keys));
    conductor->setMIDIInputOpen(input, true);
    EXPECT_TRUE(heard(keys));
    comeBack(keys);
    EXPECT_TRUE(heard(keys));
    EXPECT_EQ(hub->inputPorts().count(7301), 1u);

    hub->removeListener(conductor);
    hub->closeInput(7301);
    backend->uninstall();
}

}  // namespace
