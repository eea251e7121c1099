// The controls around the keyboard and what the pop-overs are handed, on the real container and conductor.
#include <gtest/gtest.h>

#include "PresetSavePopOver.h"

#include <utility>

#include "Panels/ParameterPanelFixture.h"
#include "PopUpKeySettingsController.h"
#include "PopUpMIDIController.h"
#include "PopUpMODController.h"
#include "PopUpVelocityController.h"
#include "PresetSavePopOver.h"
#include "PresetUIButton.h"
#include "SXVerticalPad.h"
#include "SignalAnalysis.h"
#include "Stepper.h"
#include "SynthKeyboard.h"
#include "SynthUIButton.h"
#include "TopNavButton.h"
#include "UIAlertController.h"
#include "UIPopoverPresentationController.h"

namespace {

// Works the buttons, pads and stepper around the keyboard by calling their callbacks directly, and
// reads the effect from the keyboard, the conductor, the samplers or the controller presented. A
// recording event sender can be put between the container and the samplers; it notes each MIDI
// event and still passes it on. Where a test opens several pop-overs in turn, it dismisses one
// before it opens the next, so that the presented controller is the new one. Two tests launch
// without a conductor and pin down what the controls do then.
class ParentControllerControlsTests : public ParameterPanelFixture {
protected:
    struct Sent {
        AudioUnit unit;
        UInt32 status, data1, data2;
    };
    // Whatever goes through the sender is recorded, not just note-offs, so a test that expects an
    // exact count also proves that nothing else was sent. The offset is passed on but not stored.
    // The lambda writes into the fixture through this, so it must not run once the fixture is
    // gone.
    void spyOnNoteOffs() {
        container->setMusicDeviceEventSender([this](AudioUnit u, UInt32 s, UInt32 d1, UInt32 d2, UInt32 o) {
            sent.push_back({u, s, d1, d2});
            return MusicDeviceMIDIEvent(u, s, d1, d2, o);
        });
    }
    void dismissPresented() {
        // Dismissing without animation and then draining leaves no queued work behind for the next
        // pop-over. With nothing presented it just drains.
        if (container->presentedViewController()) container->dismiss(false);
        drain();
    }
    std::vector<Sent> sent;
};

TEST_F(ParentControllerControlsTests, TheOctaveStepperSetsTheKeyboardsFirstOctave) {
    launchWithConductor();
    // The first octave is the step plus 2: the steps -4, 3 and -1 give the octaves -2, 5 and 1.
    for (const auto& [step, octave] : std::vector<std::pair<double, int>>{{-4, -2}, {3, 5}, {-1, 1}}) {
        container->octaveStepper()->callback()(step);
        EXPECT_EQ(container->keyboardView()->firstOctave(), octave);
    }
}

TEST_F(ParentControllerControlsTests, HoldOffAndPanicSendEveryNoteOffToEverySamplerInRisingOrder) {
    launchWithConductor();
    spyOnNoteOffs();
    const auto& samplers = conductor->subhowl()->core()->samplers();
    auto keyboard = container->keyboardView();

    container->holdToggle()->callback()(1);
    EXPECT_TRUE(keyboard->holdMode());
    EXPECT_TRUE(conductor->holdMode());
    // Switching hold on sends nothing; the note-offs belong to switching it off.
    EXPECT_TRUE(sent.empty());

    container->holdToggle()->callback()(0);
    EXPECT_FALSE(keyboard->holdMode());
    EXPECT_FALSE(conductor->holdMode());
    // One note-off for each of the 128 MIDI notes goes to each sampler. The order is note by note,
    // and sampler by sampler within a note: with three samplers, event 4 would be note 4 / 3 = 1
    // for sampler 4 % 3 = 1.
    ASSERT_EQ(sent.size(), 128 * samplers.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // 0x80 is the MIDI note-off status on the first channel.
        EXPECT_EQ(sent[i].status, 0x80u);
        EXPECT_EQ(sent[i].data1, i / samplers.size());
        EXPECT_EQ(sent[i].unit, samplers[i % samplers.size()]->avAudioUnit()->audioUnit());
    }
    // The spy passes the events on, so a whole burst lands in the samplers' queues at once. A
    // count of zero means that none was turned away for lack of room.
    for (const auto& sampler : samplers) EXPECT_EQ(sampler->avAudioUnit()->auAudioUnit()->droppedScheduledEventCount(), 0u);

    // Emptied so that the panic's note-offs are counted without those of the hold switch.
    sent.clear();
    container->midiPanicButton()->callback()(1);
    EXPECT_EQ(sent.size(), 128 * samplers.size());
    auto alert = std::dynamic_pointer_cast<UIAlertController>(container->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), "Midi Panic");
    EXPECT_EQ(alert->actionTitles(), std::vector<std::string>{"Ok"});
    EXPECT_EQ(alert->message(), "All notes have been turned off.");

    // Each press sends its note-offs and shows its own alert once.
    dismissPresented();
    sent.clear();
    container->midiPanicButton()->callback()(1);
    EXPECT_EQ(sent.size(), 128 * samplers.size());
    // The release's and the first panic's note-offs may still wait in the samplers' queues: these fit beside them.
    for (const auto& sampler : samplers) EXPECT_EQ(sampler->avAudioUnit()->auAudioUnit()->droppedScheduledEventCount(), 0u);
    auto second = std::dynamic_pointer_cast<UIAlertController>(container->presentedViewController());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, alert);
    // Nothing may be stacked on the second alert, which would mean that one press had shown two.
    EXPECT_EQ(second->presentedViewController(), nullptr);
}

TEST_F(ParentControllerControlsTests, TheNavigationButtonsShowTheirPanels) {
    launchWithConductor();
    // The main button comes last because the main panel is already on top after launch; tried
    // first, it would pass even if its callback did nothing.
    for (const auto& [button, panel] : std::vector<std::pair<std::shared_ptr<TopNavButton>, ChildView>>{
             {container->moreButton(), ChildView::moreView},
             {container->sampleButton(), ChildView::samplesView},
             {container->aboutButton(), ChildView::aboutView},
             {container->mainButton(), ChildView::mainView}}) {
        button->callback()(1);
        EXPECT_EQ(container->topChildView(), panel);
    }
}

// Save opens the presets panel's save pop-over for a new preset, with the panel as its delegate.
TEST_F(ParentControllerControlsTests, TheSaveButtonOpensTheSavePopOverForANewPreset) {
    launchWithConductor();
    container->saveButton()->callback()(1);
    drain();
    // The presets controller presents this pop-over, not the container, so it is looked up there.
    auto popOver = std::dynamic_pointer_cast<PresetSavePopOver>(container->presetsController()->presentedViewController());
    ASSERT_NE(popOver, nullptr);
    EXPECT_FALSE(popOver->isEditingPreset());
    EXPECT_NE(popOver->delegate(), nullptr);
}

TEST_F(ParentControllerControlsTests, AHeldNoteSoundsThroughItsNoteOffWhileHoldIsOnAndFallsSilentWhenItGoesOff) {
    launchWithConductor();
    startRendering();
    // Measures the loudness of the last 4410 samples alone, so that the start of a note or its
    // fading release does not count. The render has to yield at least that many samples for the
    // slice to start inside it.
    auto tail = [&](double seconds) {
        const auto samples = render(seconds);
        return SignalAnalysis::rms(SignalAnalysis::slice(samples, samples.size() - 4410, 4410));
    };
    container->holdToggle()->callback()(1);
    conductor->noteOn(36, 127, 0);
    // With hold on, this note-off must leave the note sounding; 0.6 seconds later the tail is
    // still above the threshold.
    conductor->receivedMIDINoteOff(36, 0, 0, std::nullopt, 0);
    EXPECT_GT(tail(0.6), 0.01);

    container->holdToggle()->callback()(0);
    // A full second is rendered so that the release has died away before the tail is measured.
    EXPECT_LT(tail(1.0), 1e-4);
}

TEST_F(ParentControllerControlsTests, ThePanicAlertShowsEvenWithoutAConductor) {
    // The settings say the first run is over, so the launch brings no welcome, and no conductor is
    // set afterwards.
    writeSettings({{"firstRun", false}});
    launch();
    spyOnNoteOffs();
    container->midiPanicButton()->callback()(1);
    // Without a conductor no note-off goes out, yet the user still gets the alert.
    EXPECT_TRUE(sent.empty());
    EXPECT_NE(std::dynamic_pointer_cast<UIAlertController>(container->presentedViewController()), nullptr);
}

TEST_F(ParentControllerControlsTests, TheModWheelSetsTheValueAndTheVibratoOnlyWithARouting) {
    launchWithConductor();
    container->modWheelPad()->callback()(1.0);
    EXPECT_EQ(conductor->modValue(), 127);
    const auto& sampler = conductor->subhowl()->core()->samplers().front();
    const double full = conductor->subhowl()->vibratoSemitones();
    EXPECT_DOUBLE_EQ(sampler->vibratoDepth(), full);

    // Without a routing the wheel's value still follows the pad, 0.5 * 127 = 63.5 cut to 63, while
    // the vibrato keeps the full depth of the first move instead of dropping to half or zero.
    conductor->setModwheelDest(ModwheelDestination::noDestination);
    container->modWheelPad()->callback()(0.5);
    EXPECT_EQ(conductor->modValue(), 63);
    EXPECT_DOUBLE_EQ(sampler->vibratoDepth(), full);
}

TEST_F(ParentControllerControlsTests, ThePitchPadSpringsBackAndThenZeroesTheBanksBend) {
    launchWithConductor();
    const auto& bank = conductor->subhowl()->core();
    container->pitchPad()->callback()(1.0);
    EXPECT_NE(bank->sampler1PitchBend(), 0);
    container->pitchPad()->completionHandler()(1.0, true, false);
    // Time has to be moved past the animation, since the bend is zeroed at its end and not by the
    // release itself.
    advance(2.0);  // the reset animation ends and calls the handler with reset
    EXPECT_EQ(bank->sampler1PitchBend(), 0);
    // At rest a sampler's own bend is not necessarily zero: it comes back to the global bend plus
    // the detune.
    for (const auto& sampler : bank->samplers())
        EXPECT_DOUBLE_EQ(sampler->pitchBend(), bank->globalbend() + bank->sampler1Detune());
}

TEST_F(ParentControllerControlsTests, EachPopOverIsHandedItsFieldsSizeGreyAndAnchor) {
    launchWithConductor();
    conductor->setOmniMode(true);
    conductor->setPitchBendLowerSemitones(2);
    // An upper bend of 7 differs from the 2 that the wheels pop-over shows without a conductor, so
    // finding 7 there proves it was handed over. The lower bend is set as a positive 2 and arrives
    // as -2.
    conductor->setPitchBendUpperSemitones(7);
    container->keyboardView()->setVelocitySetting(KeyboardVelocitySetting::inverted);

    container->configureKeyboardButton()->callback()(1);
    auto keys = std::dynamic_pointer_cast<PopUpKeySettingsController>(container->presentedViewController());
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->octaveRange(), container->keyboardView()->octaveCount());
    EXPECT_EQ(keys->preferredContentSize(), (CGSize{420, 390}));
    EXPECT_EQ(keys->popoverPresentationController()->backgroundColor(), UIColor(17.0 / 255, 17.0 / 255, 17.0 / 255, 1));
    EXPECT_EQ(keys->popoverPresentationController()->sourceRect(), container->configureKeyboardButton()->bounds());
    // The cast names the container as its delegate base, so that both sides are pointers of the
    // same type.
    EXPECT_EQ(keys->delegate().get(), static_cast<KeySettingsPopOverDelegate*>(container.get()));
    // The button does not stay selected while its pop-over is open.
    EXPECT_FALSE(container->configureKeyboardButton()->isSelected());
    dismissPresented();

    container->settingsButton()->callback()(1);
    auto midi = std::dynamic_pointer_cast<PopUpMIDIController>(container->presentedViewController());
    ASSERT_NE(midi, nullptr);
    EXPECT_EQ(midi->userChannelIn(), 0);  // omni (-1) handed in, held 1-based once loaded
    EXPECT_EQ(midi->preferredContentSize(), (CGSize{660, 330}));
    dismissPresented();

    container->velocityButton()->callback()(1);
    auto velocity = std::dynamic_pointer_cast<PopUpVelocityController>(container->presentedViewController());
    ASSERT_NE(velocity, nullptr);
    EXPECT_EQ(velocity->velocitySetting(), KeyboardVelocitySetting::inverted);
    EXPECT_EQ(velocity->preferredContentSize(), (CGSize{340, 330}));
    dismissPresented();

    container->wheelsButton()->callback()(1);
    auto wheels = std::dynamic_pointer_cast<PopUpMODController>(container->presentedViewController());
    ASSERT_NE(wheels, nullptr);
    EXPECT_EQ(wheels->pitchBendLowerSemitones(), -2.0f);
    EXPECT_EQ(wheels->pitchBendUpperSemitones(), 7.0f);
    EXPECT_EQ(wheels->preferredContentSize(), (CGSize{380, 340}));
    EXPECT_EQ(wheels->popoverPresentationController()->backgroundColor(), UIColor(40.0 / 255, 40.0 / 255, 40.0 / 255, 1));
}

TEST_F(ParentControllerControlsTests, WithoutAConductorTheMIDIPopOverGetsOnlyItsDelegateAndTheWheelsTheDefaults) {
    writeSettings({{"firstRun", false}});
    launch();
    container->settingsButton()->callback()(1);
    auto midi = std::dynamic_pointer_cast<PopUpMIDIController>(container->presentedViewController());
    ASSERT_NE(midi, nullptr);
    EXPECT_NE(midi->delegate(), nullptr);
    // The size equals that of a controller just made, which shows that the container set none of
    // its own here.
    EXPECT_EQ(midi->preferredContentSize(), PopUpMIDIController().preferredContentSize());
    dismissPresented();

    container->wheelsButton()->callback()(1);
    auto wheels = std::dynamic_pointer_cast<PopUpMODController>(container->presentedViewController());
    ASSERT_NE(wheels, nullptr);
    // These are the values the pop-over has when there is no conductor to read from: destination 0
    // and a bend of 2 semitones either way.
    EXPECT_EQ(wheels->modWheelDestination(), 0);
    EXPECT_EQ(wheels->pitchBendUpperSemitones(), 2.0f);
    EXPECT_EQ(wheels->pitchBendLowerSemitones(), -2.0f);
}

}  // namespace
