// MIDI learn on the container: scripts of touches and controller changes, through the app's listener entry
// and through the plug-in's "MIDIController" notification.
#include <gtest/gtest.h>

#include <thread>

#include "LocalNotificationCenter.h"
#include "Panels/ParameterPanelFixture.h"
#include "SynthUIButton.h"
#include "UILabel.h"

namespace {

using P = BaseParameter;
using Controllers = std::vector<std::uint8_t>;

// Plays MIDI learn through as a user would: the learn button is switched, knobs are tapped in the
// window, and a controller change arrives from another thread or as a notification. A touched knob
// stays active until a controller comes, takes it and turns inactive; the binding is then read
// from the conductor's parameter. The helpers that act drain the main queue before they return,
// because the change takes effect there. A knob's panel must be on top before the knob is tapped,
// since the tap goes to a point in the window.
class ParentControllerLearnTests : public ParameterPanelFixture {
protected:
    void learn(bool on) {
        // The callback is called without a touch, so the button's selected state is set by hand
        // first to agree with it.
        container->midiLearnButton()->setSelected(on);
        container->midiLearnButton()->callback()(on ? 1 : 0);
        drain();
    }
    void touch(const std::shared_ptr<ImageKnob>& knob) {
        // The knob's centre is converted to window coordinates, so the tap finds its way through
        // the views like a real one.
        window->tap(knob->convert(CGPoint{knob->bounds().width() / 2, knob->bounds().height() / 2}, nullptr));
        drain();
    }
    // A controller change from the MIDI thread.
    void controllerFromMIDI(std::uint8_t controller, std::uint8_t channel = 0) {
        // The thread is joined before the drain, so whatever it queued for the main thread is
        // there to be run.
        std::thread([&] { container->receivedMIDIController(controller, 64, channel, std::nullopt, 0); }).join();
        drain();
    }
    std::shared_ptr<ImageKnob> cutoff() { return morePanel().outlets().cutoffKnob.lock(); }
    std::shared_ptr<ImageKnob> volume() { return mainPanel().outlets().masterVolumeKnob.lock(); }
    Controllers bound(P which) { return conductor->parameter(which)->midiControllers(); }
    std::string display() { return container->displayLabel()->text(); }
};

TEST_F(ParentControllerLearnTests, ATouchedKnobTakesTheNextControllerAndTheSettingsKeepItAfterLearnOff) {
    launchWithConductor();
    container->showChildView(ChildView::moreView);
    learn(true);
    EXPECT_EQ(display(), "MIDI Learn: Touch a knob to assign");
    EXPECT_TRUE(cutoff()->hasHotSpot());
    touch(cutoff());
    EXPECT_TRUE(cutoff()->isActive());
    EXPECT_EQ(display(), "MIDI Learn: Move control on device");

    controllerFromMIDI(74);
    EXPECT_EQ(bound(P::cutoff), Controllers{74});
    EXPECT_FALSE(cutoff()->isActive());

    learn(false);
    EXPECT_EQ(display(), "MIDI Learn Off");
    // Learn off has to clear the marks on the whole set of knobs, not just on the one that was
    // touched.
    for (const auto& knob : container->midiKnobs()) {
        EXPECT_FALSE(knob->hasHotSpot());
        EXPECT_FALSE(knob->isActive());
        EXPECT_EQ(knob->hotspotView()->superview(), nullptr);
    }
    nlohmann::json saved;
    // If the identifier is not found, saved stays null and the comparison below fails.
    const auto settings = savedSettings();
    for (const auto& definition : settings["midiCCs"])
        if (definition["identifier"] == "subhowlcutoff") saved = definition["ccs"];
    EXPECT_EQ(saved, nlohmann::json::array({74}));
}

TEST_F(ParentControllerLearnTests, ChannelModeMessagesAreNotLearnedAndTheKnobKeepsWaiting) {
    launchWithConductor();
    container->showChildView(ChildView::moreView);
    const Controllers before = bound(P::cutoff);
    learn(true);
    touch(cutoff());
    auto& center = *LocalNotificationCenter::shared();
    // In MIDI, controllers 120 to 127 are channel mode messages, so 119 below is the highest
    // number that can be learned. Each is tried through both entries, and the knob must still be
    // waiting afterwards.
    for (std::uint8_t mode : {120, 121, 123, 127}) {
        SCOPED_TRACE(int(mode));
        controllerFromMIDI(mode);
        center.postMIDIController(conductor->notificationObject(), 0, mode, 0);
        drain();
        EXPECT_EQ(bound(P::cutoff), before);
        EXPECT_TRUE(cutoff()->isActive());
    }
    controllerFromMIDI(119);
    EXPECT_EQ(bound(P::cutoff), Controllers{119});
    learn(false);
}

TEST_F(ParentControllerLearnTests, LearningScripts) {
    launchWithConductor();
    learn(true);
    // Two knobs, then controller 1: both get it.
    touch(volume());
    container->showChildView(ChildView::moreView);
    touch(cutoff());
    controllerFromMIDI(1);
    EXPECT_EQ(bound(P::volume), Controllers{1});
    EXPECT_EQ(bound(P::cutoff), Controllers{1});

    // A knob touched twice waits for nothing.
    touch(cutoff());
    touch(cutoff());
    controllerFromMIDI(5);
    EXPECT_EQ(bound(P::cutoff), Controllers{1});

    // Another channel: ignored with omni off, taken with omni on.
    conductor->setOmniMode(false);
    conductor->setMidiChannelIn(0);
    // The ignored message leaves the knob waiting, so the same one is taken after omni goes on
    // without another touch. Controller 7 replaces 1 instead of joining it.
    touch(cutoff());
    controllerFromMIDI(7, 3);
    EXPECT_EQ(bound(P::cutoff), Controllers{1});
    conductor->setOmniMode(true);
    controllerFromMIDI(7, 3);
    EXPECT_EQ(bound(P::cutoff), Controllers{7});

    // Learn off: controllers change nothing more.
    touch(cutoff());
    learn(false);
    controllerFromMIDI(9);
    EXPECT_EQ(bound(P::cutoff), Controllers{7});
}

TEST_F(ParentControllerLearnTests, ThePlugInsControllerNotificationAssignsOnlyForItsOwnInstrument) {
    launchWithConductor();
    container->showChildView(ChildView::moreView);
    learn(true);
    touch(cutoff());
    const std::string other = "other";
    auto& center = *LocalNotificationCenter::shared();
    // The first post carries a foreign object; the second has the right object but no entries.
    // Neither may bind the knob or end its wait.
    center.postMIDIController(&other, 0, 30, 1);
    center.center().post(LocalNotificationCenter::midiController(), conductor->notificationObject());
    drain();
    EXPECT_TRUE(bound(P::cutoff).empty());
    EXPECT_TRUE(cutoff()->isActive());

    std::thread([&] { center.postMIDIController(conductor->notificationObject(), 0, 74, 1); }).join();
    drain();
    EXPECT_EQ(bound(P::cutoff), Controllers{74});
    EXPECT_FALSE(cutoff()->isActive());
}

}  // namespace
