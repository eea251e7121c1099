// The MIDI settings pop-over as the plug-in runs it, opened from the main container with a real conductor.
#include <gtest/gtest.h>

#include <algorithm>

#include "ChannelStepper.h"
#include "FilePersistence.h"
#include "MIDICell.h"
#include "MIDIInput.h"
#include "MIDIKnob.h"
#include "MIDITestBackend.h"
#include "MIDITipsController.h"
#include "PopUpFixture.h"
#include "PopUpMIDIController.h"
#include "SXSettings.h"
#include "SubhowlParameter.h"
#include "ToggleSwitch.h"
#include "UIApplication.h"
#include "UILabel.h"
#include "UISegmentedControl.h"
#include "UITableView.h"

namespace {

// These tests work through the real controls: a tap on the pop-over must reach the conductor and
// the saved settings, and a newly opened pop-over must show what the conductor or the settings
// hold. Pop-overs are therefore often closed and opened again within a test, and outlets have to
// be fetched anew each time, since the old ones belong to the closed pop-over.
class PopUpMIDIControllerTests : public PopUpFixture {
protected:
    void TearDown() override {
        // The buffer length is static and outlives the test, so it is put back for the tests that
        // follow.
        SXSettings::setBufferLength(SXSettings::BufferLength::samples1024);
        // Only the test of the sources installs a backend; for the others the pointer is null.
        if (backend) backend->uninstall();
        PopUpFixture::TearDown();
    }
    std::shared_ptr<PopUpMIDIController> openSettings() {
        return open<PopUpMIDIController>(container->settingsButton());
    }
    template <typename View>
    static std::shared_ptr<View> outlet(const std::weak_ptr<View>& weak) {
        // EXPECT_NE is used because the ASSERT macros can return only from a void function. A
        // missing outlet is therefore reported here, and null is still returned to the caller.
        auto view = weak.lock();
        EXPECT_NE(view, nullptr);
        return view;
    }
    // The stepper's minus and plus buttons, in its kit's points.
    void stepDown(const Stepper& stepper) { tapAt(stepper, {18, 18}); }
    // The control is 109 points wide, so x = 88 falls in its right part and x = 18 in its left.
    void stepUp(const Stepper& stepper) { tapAt(stepper, {88, 18}); }

    // Null until a test installs it. It has to be installed before launchWithConductor(), so that
    // the conductor meets the test sources and not those of the machine.
    std::shared_ptr<MIDITestBackend> backend;
};

TEST_F(PopUpMIDIControllerTests, TheChannelGoesBothWaysBetweenOmniAndTheChannels) {
    launchWithConductor();
    conductor->setOmniMode(true);
    auto popUp = openSettings();
    ASSERT_NE(popUp, nullptr);
    auto stepper = outlet(popUp->outlets().channelStepper);
    auto label = outlet(popUp->outlets().channelLabel);
    EXPECT_EQ(label->text(), "MIDI Channel In: Omni");
    EXPECT_EQ(stepper->value(), 0);
    EXPECT_EQ(stepper->maxValue(), 16);
    // Compared with a newly made stepper, so the test holds whatever text a stepper shows at 0;
    // the channel itself is read from the label.
    EXPECT_EQ(stepper->shownText(), ChannelStepper(CGRect(0, 0, 109, 37)).shownText());
    picture("midi_settings_omni");

    // The stepper counts Omni as 0 and the channels as 1 to 16, while the conductor counts
    // channels from 0. Two steps up go 0, 1, 2 and give channels 0 and 1; two steps down go back
    // to channel 0 and then to Omni, which also leaves channel 0.
    const struct {
        bool up;
        const char* text;
        bool omni;
        int channel;
    } steps[] = {{true, "MIDI Channel In: 1", false, 0}, {true, "MIDI Channel In: 2", false, 1},
                 {false, "MIDI Channel In: 1", false, 0}, {false, "MIDI Channel In: Omni", true, 0}};
    for (const auto& step : steps) {
        step.up ? stepUp(*stepper) : stepDown(*stepper);
        EXPECT_EQ(label->text(), step.text);
        EXPECT_EQ(conductor->omniMode(), step.omni) << step.text;
        EXPECT_EQ(conductor->midiChannelIn(), step.channel) << step.text;
        // The channel is checked in the conductor, in the core that plays and in the saved
        // settings, because a step must reach all three at once.
        EXPECT_EQ(conductor->subhowl()->core()->channel(), step.channel) << step.text;
        EXPECT_EQ(savedSettings()["omniMode"], step.omni) << step.text;
        EXPECT_EQ(savedSettings()["midiChannel"], step.channel) << step.text;
    }
    closePresented();

    conductor->setOmniMode(false);
    // Set on the conductor while no pop-over is open, so what is shown next can only have been
    // read on opening: stored channel 9 appears as 10.
    conductor->setMidiChannelIn(9);
    popUp = openSettings();
    EXPECT_EQ(outlet(popUp->outlets().channelLabel)->text(), "MIDI Channel In: 10");
    EXPECT_EQ(outlet(popUp->outlets().channelStepper)->value(), 10);
    picture("midi_settings_channel_10");
}

TEST_F(PopUpMIDIControllerTests, EachBufferSegmentSetsItsLengthAndAStoredLengthSelectsItsSegment) {
    launchWithConductor();
    auto popUp = openSettings();
    ASSERT_NE(popUp, nullptr);
    auto segments = outlet(popUp->outlets().bufferSizeSegmentedControl);
    // The loop below taps six segments by index, so their number is settled first.
    ASSERT_EQ(segments->numberOfSegments(), 6);
    for (int index = 0; index < 6; ++index) {
        tapSegment(*segments, index);
        // Each segment doubles the one before: index 0 gives 32 samples and index 5 gives 32 << 5
        // = 1024. The raw value stored is the power of two, from 5 for 32 to 10 for 1024.
        EXPECT_EQ(SXSettings::bufferLength().samplesCount(), 32u << index);
        EXPECT_EQ(savedSettings()["bufferLengthRawValue"], index + 5);
    }
    closePresented();

    // 2048 and 4096 samples have no segment: none is selected and the length stays.
    const struct {
        SXSettings::BufferLength length;
        int segment;
    } stored[] = {{SXSettings::BufferLength::samples1024, 5},
                  {SXSettings::BufferLength::samples2048, UISegmentedControl::noSegment},
                  {SXSettings::BufferLength::samples4096, UISegmentedControl::noSegment}};
    for (const auto& c : stored) {
        // Set before opening, because the selected segment is chosen when the pop-over appears.
        SXSettings::setBufferLength(c.length);
        popUp = openSettings();
        EXPECT_EQ(outlet(popUp->outlets().bufferSizeSegmentedControl)->selectedSegmentIndex(), c.segment);
        // Opening must not write back a length taken from the segments, or a stored 2048 would be
        // lost just by looking at the settings.
        EXPECT_EQ(SXSettings::bufferLength(), c.length);
        closePresented();
    }
}

TEST_F(PopUpMIDIControllerTests, LearnResetUnassignsEveryKnobAndLeavesNoBindingInTheSettingsFile) {
    launchWithConductor();
    const auto& knobs = container->midiKnobs();
    ASSERT_FALSE(knobs.empty());
    for (const auto& knob : knobs) {
        // An assignment lives in three places: the knob's own controller number, the hotspot drawn
        // over it and the controllers of its parameter. All are set here so that a reset that
        // forgets one of them is noticed.
        knob->setMidiCC(74);
        knob->addHotspot();
        knob->parameter()->setMidiControllers({74});
    }
    container->collectAndSaveAppSettings();
    // Shows that the bindings were in the file to begin with; without this the check for empty
    // ones after the reset could pass for nothing.
    ASSERT_NE(savedSettings()["midiCCs"].dump().find("74"), std::string::npos);

    auto popUp = openSettings();
    ASSERT_NE(popUp, nullptr);
    auto reset = outlet(popUp->outlets().resetButton);
    tap(*reset);
    for (const auto& knob : knobs) {
        // A knob without an assignment holds 255, which no controller number can equal, as those
        // end at 127.
        EXPECT_EQ(knob->midiCC(), 255);
        EXPECT_EQ(knob->hotspotView()->backgroundColor(), MIDIKnob::unassignedHotspotColor());
        EXPECT_TRUE(knob->parameter()->midiControllers().empty());
    }
    const auto settings = savedSettings();  // held: the loop would otherwise walk a destroyed temporary
    // A definition may stay in the file as long as its list of controllers is empty.
    for (const auto& definition : settings["midiCCs"]) EXPECT_TRUE(definition["ccs"].empty()) << definition;
    EXPECT_EQ(reset->value(), 0);
    EXPECT_FALSE(reset->isSelected());
    auto alert = alertOn(*popUp);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), "MIDI Learn Reset");
    EXPECT_EQ(alert->message(), "All MIDI learn knob assignments have been removed.");
    EXPECT_EQ(alert->actionTitles(), std::vector<std::string>{"Ok"});
    picture("midi_settings_learn_reset_alert");
}

TEST_F(PopUpMIDIControllerTests, BackgroundAudioWarnsWhenTurnedOnAndIsStoredEitherWay) {
    launchWithConductor();
    auto popUp = openSettings();
    ASSERT_NE(popUp, nullptr);
    auto toggle = outlet(popUp->outlets().backgroundAudioToggle);
    tap(*toggle);
    EXPECT_TRUE(conductor->backgroundAudioEnabled());
    EXPECT_EQ(savedSettings()["backgroundAudioOn"], true);
    auto alert = alertOn(*popUp);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), "Important");
    EXPECT_EQ(alert->message(), "Background audio will drain the battery faster. Please turn off when not in use.");
    EXPECT_EQ(alert->actionTitles(), std::vector<std::string>{"Ok"});
    picture("midi_settings_background_audio_alert");
    // The alert is dismissed before the second tap, so the check that turning off shows none
    // cannot find this one.
    ASSERT_TRUE(alert->performAction("Ok"));
    drain();

    tap(*toggle);
    EXPECT_FALSE(conductor->backgroundAudioEnabled());
    EXPECT_EQ(savedSettings()["backgroundAudioOn"], false);
    EXPECT_EQ(alertOn(*popUp), nullptr);
}

// The plug-in cannot keep the device awake: the switch only explains that, and is off again next time.
TEST_F(PopUpMIDIControllerTests, DontSleepInThePlugInOnlyShowsItsNotice) {
    launchWithConductor();
    auto popUp = openSettings();
    ASSERT_NE(popUp, nullptr);
    tap(*outlet(popUp->outlets().sleepToggle));
    // The tap must leave the idle timer alone, and the background audio switch must not be dimmed
    // by it.
    EXPECT_FALSE(UIApplication::shared().isIdleTimerDisabled());
    EXPECT_EQ(outlet(popUp->outlets().backgroundAudioToggle)->alpha(), 1);
    auto alert = alertOn(*popUp);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), "Don't Sleep Mode");
    EXPECT_EQ(alert->message(), "This mode is only available in stand alone mode.");
    EXPECT_EQ(alert->actionTitles(), std::vector<std::string>{"Ok"});
    picture("midi_settings_dont_sleep_plugin_notice");
    closePresented();

    // The switch was turned on above; a new pop-over showing it off means that position was not
    // kept.
    popUp = openSettings();
    EXPECT_FALSE(outlet(popUp->outlets().sleepToggle)->isOn());
}

TEST_F(PopUpMIDIControllerTests, TheSourcesAreTheConductorsInputsATapClosesOrOpensOneAndAGoneOneIsNotTicked) {
    backend = MIDITestBackend::install();
    launchWithConductor();
    backend->addSource("Popover Keys", 7201);
    const MIDIEndpointRef pads = backend->addSource("Popover Pads", 7202);
    // Sources added after the launch reach the conductor through this call, which the test makes
    // itself; it must come before the pop-over is opened.
    conductor->receivedMIDISetupChange();
    auto popUp = openSettings();
    ASSERT_NE(popUp, nullptr);
    auto table = outlet(popUp->outlets().inputTable);
    table->layoutIfNeeded();
    // Compared with the conductor's inputs and not with 2, as there may be inputs besides the two
    // added here. Rows are found by name for the same reason.
    ASSERT_EQ(table->numberOfRows(0), int(conductor->midiInputs().size()));
    // The layout comes first because a table has cells only for rows it has laid out. The table is
    // captured by reference, so after the variable is given the reopened pop-over's table, this
    // lambda and tapRow work on the new one.
    auto cellAt = [&](int row) {
        table->layoutIfNeeded();
        return std::dynamic_pointer_cast<MIDICell>(table->cellForRow(IndexPath(row, 0)));
    };
    std::vector<std::string> names;
    for (int row = 0; row < table->numberOfRows(0); ++row) {
        auto cell = cellAt(row);
        ASSERT_NE(cell, nullptr);
        names.push_back(cell->cellLabel()->text());
        EXPECT_EQ(cell->accessoryType(), UITableViewCell::AccessoryType::checkmark);
        EXPECT_EQ(cell->cellLabel()->textColor(), UIColor::white(MIDICell::labelGrey, 1));
    }
    // A name not found gives names.size(), one past the last row, which the two assertions below
    // catch. The names are collected once, so later lookups rely on known sources keeping their
    // rows.
    const auto row = [&](const std::string& name) {
        return int(std::find(names.begin(), names.end(), name) - names.begin());
    };
    ASSERT_LT(row("Popover Keys"), int(names.size()));
    ASSERT_LT(row("Popover Pads"), int(names.size()));
    // Rows and inputs share one order, so a row number also indexes midiInputs().
    const auto keys = conductor->midiInputs()[std::size_t(row("Popover Keys"))];

    // A tap unticks the source and closes its input; another ticks it and opens it again.
    const CGFloat rowHeight = 44;
    // Aims at the middle of a row: row 2 is tapped at 44 * 2.5 = 110.
    auto tapRow = [&](int index) { tapAt(*table, {100, rowHeight * (index + 0.5)}); };
    tapRow(row("Popover Keys"));
    EXPECT_FALSE(keys->isOpen());
    EXPECT_EQ(cellAt(row("Popover Keys"))->accessoryType(), UITableViewCell::AccessoryType::none);
    // Unticking must also remove the port, not just mark the input closed; ports are looked up by
    // the source's unique id.
    EXPECT_EQ(conductor->midi()->inputPorts().count(7201), 0u);
    // The tap must leave no selection or highlight behind, as the tick alone tells the state.
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    EXPECT_EQ(cellAt(row("Popover Keys"))->backgroundColor(), UIColor(0, 0, 0, 0));
    picture("midi_settings_sources");
    tapRow(row("Popover Keys"));
    EXPECT_TRUE(keys->isOpen());
    EXPECT_EQ(conductor->midi()->inputPorts().count(7201), 1u);

    // A source that went shows faded and unticked, and a tap on it changes nothing.
    backend->remove(pads);
    conductor->receivedMIDISetupChange();
    closePresented();
    popUp = openSettings();
    ASSERT_NE(popUp, nullptr);
    // The old table went with the closed pop-over; assigning the new one redirects both lambdas.
    table = outlet(popUp->outlets().inputTable);
    auto gone = cellAt(row("Popover Pads"));
    EXPECT_EQ(gone->accessoryType(), UITableViewCell::AccessoryType::none);
    EXPECT_EQ(gone->cellLabel()->alpha(), MIDICell::goneAlpha);
    tapRow(row("Popover Pads"));
    // The input keeps its open state although its source is gone and its row was tapped, which is
    // why it is ticked again when the source returns.
    EXPECT_TRUE(conductor->midiInputs()[std::size_t(row("Popover Pads"))]->isOpen());

    // While the pop-over stays open, the source comes back and another appears: the list shows both at once.
    backend->addSource("Popover Pads", 7202);
    backend->addSource("Popover Drums", 7203);
    conductor->receivedMIDISetupChange();
    // Lets the open table take up the change; the pop-over is not opened again here.
    drain();
    ASSERT_EQ(table->numberOfRows(0), int(conductor->midiInputs().size()));
    const auto back = cellAt(row("Popover Pads"));
    EXPECT_EQ(back->accessoryType(), UITableViewCell::AccessoryType::checkmark);
    EXPECT_EQ(back->cellLabel()->alpha(), 1);
    // The new source is not in the collected names, so it is looked for in the last row, where a
    // new input is added.
    const auto drums = cellAt(table->numberOfRows(0) - 1);
    EXPECT_EQ(drums->cellLabel()->text(), "Popover Drums");
    EXPECT_EQ(drums->accessoryType(), UITableViewCell::AccessoryType::checkmark);
    // Closes the ports before TearDown() uninstalls the backend they were opened on.
    for (MIDIUniqueID uid : {7201, 7202, 7203}) conductor->midi()->closeInput(uid);
}

TEST_F(PopUpMIDIControllerTests, TheTipsButtonOpensTheTips) {
    launchWithConductor();
    auto popUp = openSettings();
    ASSERT_NE(popUp, nullptr);
    auto button = outlet(popUp->outlets().midiTipsButton);
    tap(*button);
    // The button must not stay pressed behind the tips it presents.
    EXPECT_EQ(button->value(), 0);
    EXPECT_FALSE(button->isSelected());
    auto tips = std::dynamic_pointer_cast<MIDITipsController>(popUp->presentedViewController());
    ASSERT_NE(tips, nullptr);
    picture("midi_tips");
}

}  // namespace
