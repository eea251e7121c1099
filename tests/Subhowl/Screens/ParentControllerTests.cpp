// The main container as the plug-in's interface runs it (the keyboard hidden), off-screen on the instrument's
// storyboards with a recording presets panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "AppSceneFixture.h"
#include "BuildTreePaths.h"
#include "Conductor.h"
#include "IntroController.h"
#include "Knob.h"
#include "KeyboardContainer.h"
#include "MainController.h"
#include "MoreController.h"
#include "PresetsListStore.h"
#include "RenderProbe.h"
#include "SXVerticalPad.h"
#include "SynthUIButton.h"
#include "Stepper.h"
#include "SynthKeyboard.h"
#include "TopNavButton.h"
#include "TouchPoint.h"
#include "UIAlertController.h"
#include "UILabel.h"
#include "../Controls/Keyboard/RecordingKeyboardDelegate.h"

namespace {

// Loads the whole container in a window and checks what it shows, saves and tells at launch, and
// then how touches, notifications and preset loads change it. Files are written before the launch,
// because the container reads them as it comes up. What the instrument announces reaches the
// screen through the main queue, so a test drains that queue before it looks, and a notification
// counts when it carries the container's own conductor as its object. At teardown the conductor is
// let go last, after its audio queue has run and the scene is gone.
class ParentControllerTests : public AppSceneFixture {
protected:
    void TearDown() override {
        // The empty block makes this wait for work already queued, so none of it runs while the
        // scene is taken apart. Tests that launch without a conductor leave the pointer null.
        if (conductor) conductor->audioQueue()->sync([] {});
        AppSceneFixture::TearDown();
        conductor.reset();
    }
    // A container of the plug-in's kind with a conductor and settings past the first run.
    void launchWithConductor() {
        // This has to be written before the launch, which would otherwise present the welcome on
        // the main panel.
        writeSettings({{"firstRun", false}});
        launch();
        conductor = Conductor::make();
        container->setConductor(conductor);
        drain();
    }
    // The order is main, more, samples, about; the expected lists in the tests follow it.
    std::vector<bool> navigationSelected() const {
        return {container->mainButton()->isSelected(), container->moreButton()->isSelected(),
                container->sampleButton()->isSelected(), container->aboutButton()->isSelected()};
    }
    std::string display() const { return container->displayLabel()->text(); }
    void tapDisplay() {
        auto label = container->displayLabel();
        // The point is given in the label's coordinates and converted to the window's, so the tap
        // passes through the views as a real one does.
        window->tap(label->convert(CGPoint{20, 10}, nullptr));
    }

    std::shared_ptr<Conductor> conductor;
};

TEST_F(ParentControllerTests, LoadingShowsTheMainPanelOverTheOthersWithTheKeyboardReady) {
    launch();
    // The samples and about panels are not among the children yet. The main panel was added last.
    ASSERT_EQ(container->children().size(), 3u);
    EXPECT_NE(std::dynamic_pointer_cast<PresetsController>(container->children()[0]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<MoreController>(container->children()[1]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<MainController>(container->children()[2]), nullptr);
    EXPECT_EQ(container->topChildView(), ChildView::mainView);
    EXPECT_EQ(container->prevTopChildView(), std::nullopt);
    EXPECT_FALSE(container->isPresetsPanelVisible());
    // Three panels are children, but just one view sits in the top container; the others are
    // loaded without being shown.
    ASSERT_EQ(container->topContainerView()->subviews().size(), 1u);
    EXPECT_EQ(container->topContainerView()->subviews()[0], container->mainController()->view());
    EXPECT_TRUE(container->mainController()->isVisible());
    EXPECT_FALSE(container->moreController()->isVisible());

    EXPECT_EQ(container->topNavButtons().size(), 4u);
    EXPECT_EQ(navigationSelected(), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(container->mainButton()->value(), 1);
    // The stepper's -1 stands for first octave 1, two higher, and its range of -4 to 3 for the
    // octaves -2 to 5.
    EXPECT_EQ(container->octaveStepper()->value(), -1);
    EXPECT_EQ(container->octaveStepper()->minValue(), -4);
    EXPECT_EQ(container->octaveStepper()->maxValue(), 3);
    EXPECT_EQ(container->keyboardView()->firstOctave(), 1);
    EXPECT_TRUE(container->keyboardView()->polyphonicMode());
    // The keyboard is set up fully although it is hidden and takes no touches here.
    EXPECT_TRUE(container->keyboardContainerView()->isHidden());
    EXPECT_FALSE(container->keyboardContainerView()->isUserInteractionEnabled());
    EXPECT_EQ(container->headsUpView()->layer().cornerRadius(), 4);
    EXPECT_TRUE(container->prefersStatusBarHidden());
    EXPECT_TRUE(container->isLoaded());
}

TEST_F(ParentControllerTests, FirstAppearanceShowsTheIntroOnceAndCountsTheLaunch) {
    // No settings are written beforehand, so this launch counts as the first run.
    launch();
    auto intro = std::dynamic_pointer_cast<IntroController>(container->mainController()->presentedViewController());
    ASSERT_NE(intro, nullptr);
    auto saved = savedSettings();
    EXPECT_EQ(saved["firstRun"], false);
    EXPECT_EQ(saved["launches"], 1);
    // The settings are also copied to the documents folder, beside the shared container read
    // above.
    EXPECT_TRUE(settingsSaved(PersistenceDirectory::documents()));
    intro->closeButton()->sendActions(UIControlEvents::touchUpInside);
    EXPECT_EQ(container->mainController()->presentedViewController(), nullptr);

    // A later appearance does none of it again.
    window->setVisible(false);
    window->setVisible(true);
    EXPECT_EQ(container->mainController()->presentedViewController(), nullptr);
    EXPECT_EQ(savedSettings()["launches"], 1);
}

// The plug-in shows no keyboard, pads or octave stepper and has no JACK input of its own: its welcome says to play
// from the host.
TEST_F(ParentControllerTests, ThePlugInsWelcomeSaysToPlayFromTheHostsMIDITrack) {
    launch();
    auto intro = std::dynamic_pointer_cast<IntroController>(container->mainController()->presentedViewController());
    ASSERT_NE(intro, nullptr);
    std::string shown;
    // The labels' texts are joined with a line break between them, so a phrase cannot be found by
    // accident across two labels.
    for (const auto& view : intro->view()->subviews())
        if (auto label = std::dynamic_pointer_cast<UILabel>(view)) shown += label->text() + "\n";
    EXPECT_NE(shown.find("host's MIDI track"), std::string::npos) << shown;
    for (const char* absent : {"keyboard below", "JACK", "octave stepper", "pads beside"})
        EXPECT_EQ(shown.find(absent), std::string::npos) << absent;
}

TEST_F(ParentControllerTests, AnUnusableSettingsFileIsKeptAsideAndSaidOnceInTheWindow) {
    // The JSON breaks off inside an object, so it cannot be parsed.
    FilePersistence::saveData("{\"midiCCs\": [{\"cc\": 7", AppGroup::sharedContainer(), AppSetting::fileName);
    launch();
    auto alert = std::dynamic_pointer_cast<UIAlertController>(container->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), ParentController::unusableSettingsTitle);
    std::string kept;
    // The name of the file set aside goes on after "settings.json.bad-", so it is found by its
    // beginning rather than by its full name.
    for (const auto& entry : std::filesystem::directory_iterator(AppGroup::sharedContainer().url().fileSystemPath()))
        if (entry.path().filename().string().rfind("settings.json.bad-", 0) == 0) kept = entry.path().string();
    ASSERT_FALSE(kept.empty());
    EXPECT_NE(alert->message()->find(kept), std::string::npos) << *alert->message();
    EXPECT_NE(alert->message()->find("it is not JSON"), std::string::npos) << *alert->message();
    EXPECT_TRUE(logged("kept aside as"));
    // No welcome over it: the app ran before. The defaults are saved beside the file kept.
    EXPECT_EQ(container->mainController()->presentedViewController(), nullptr);
    EXPECT_EQ(savedSettings()["firstRun"], false);
    EXPECT_TRUE(alert->performAction("OK"));

    // The notice belongs to the first appearance; a second one must not bring it back.
    window->setVisible(false);
    window->setVisible(true);
    EXPECT_EQ(container->presentedViewController(), nullptr);
}

// Settings that cannot be written are said in the window once, with the system's reason; the file stays as it was.
TEST_F(ParentControllerTests, ASettingsFileThatCannotBeWrittenIsToldOnce) {
    launchWithConductor();
    // The contents are remembered before the first change, to be compared at the end.
    const auto before = FilePersistence::retrieveData(AppSetting::fileName, AppGroup::sharedContainer());
    auto alert =
        alertAfterFailedWrites(AppSetting::fileName, EROFS, [&] { container->keySettingsDidChange(2, 1, true); });
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), ParentController::settingsNotSavedTitle);
    EXPECT_NE(alert->message()->find("Read-only file system"), std::string::npos) << *alert->message();
    EXPECT_TRUE(alert->performAction("OK"));
    drain();
    // Two more changes follow after the alert was confirmed. They bring no second alert, and the
    // file still equals the contents read at the start, so none of the three changes reached it.
    container->keySettingsDidChange(3, 0, false);
    container->midiChannelDidChange(4);
    drain();
    EXPECT_EQ(alertOnTop(), nullptr);
    EXPECT_EQ(FilePersistence::retrieveData(AppSetting::fileName, AppGroup::sharedContainer()), before);
}

// The settings and the preset list each live in the shared container and, as a copy, in the documents folder. A
// damaged file restored from its copy loses nothing, and the window keeps quiet; when both places are damaged, the
// defaults stand in and one alert names every file kept aside.
TEST_F(ParentControllerTests, FilesRestoredFromTheirCopiesAreNotToldAndFilesLostInBothPlacesAre) {
    namespace fs = std::filesystem;
    const auto shared = AppGroup::sharedContainer(), copy = PersistenceDirectory::documents();
    const std::string settings = R"({"firstRun": false, "userEmail": "me@example.org"})";
    const std::string list = R"([{"name":"Mine","position":0},{"name":"Yours","position":1}])";
    const std::string damaged = "{\"midiCh";
    // The kept counts are totals over both folders. Valid JSON of the wrong kind is damaged too:
    // settings of "[]" and a list of "{}" are set aside like the truncated text, which is why the
    // second and third cases expect two files.
    const struct {
        const char* what;
        std::string settingsShared, settingsCopy, listShared, listCopy;
        const char* title;  // none: no alert
        int keptSettings, keptList;  // files kept aside
    } cases[] = {
        {"each damaged in one place", damaged, settings, list, damaged, nullptr, 1, 1},
        {"the settings damaged in both", damaged, "[]", list, list, ParentController::unusableSettingsTitle, 2, 0},
        {"the list damaged in both", settings, settings, damaged, "{}", ParentController::unusablePresetsTitle, 0, 2},
        {"both damaged in both", damaged, damaged, damaged, damaged, ParentController::unusableFilesTitle, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& where : {shared, copy}) {
            // Both folders are emptied, so files set aside in one case are not counted in the
            // next.
            fs::remove_all(where.url().fileSystemPath());
            fs::create_directories(where.url().fileSystemPath());
        }
        FilePersistence::saveData(c.settingsShared, shared, AppSetting::fileName);
        FilePersistence::saveData(c.settingsCopy, copy, AppSetting::fileName);
        FilePersistence::saveData(c.listShared, shared, PresetsList::fileName);
        FilePersistence::saveData(c.listCopy, copy, PresetsList::fileName);
        // The list is made anew after the four files are in place, and the launch comes after
        // that, so both the list and the container start from this case's files.
        presets = PresetsList::make(PresetsListStore::standard());
        launch();
        drain();
        auto alert = std::dynamic_pointer_cast<UIAlertController>(container->presentedViewController());
        std::vector<std::string> kept;
        for (const auto& where : {shared, copy})
            for (const auto& entry : fs::directory_iterator(where.url().fileSystemPath()))
                if (entry.path().filename().string().find(".bad-") != std::string::npos) kept.push_back(entry.path());
        // Counts the files kept for one name by looking for that name followed by ".bad-" in the
        // path, so settings and lists are told apart.
        const auto count = [&](const std::string& name) {
            return std::count_if(kept.begin(), kept.end(), [&](const auto& p) { return p.find(name + ".bad-") != std::string::npos; });
        };
        EXPECT_EQ(count(AppSetting::fileName), c.keptSettings);
        EXPECT_EQ(count(PresetsList::fileName), c.keptList);
        // Without a title nothing may be said, and the values must be those of the intact copy:
        // the address from the settings, and "Yours" second because its position is 1.
        if (!c.title) {
            EXPECT_EQ(alert, nullptr);
            EXPECT_EQ(container->appSettings().userEmail(), "me@example.org");
            ASSERT_EQ(presets->sortedPresets().size(), 2u);
            EXPECT_EQ(presets->sortedPresets()[1]->name(), "Yours");
            continue;
        }
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->alertTitle(), c.title);
        const std::string message = alert->message().value_or("");
        for (const auto& path : kept) EXPECT_NE(message.find(path), std::string::npos) << path << " in " << message;
        // Both sides are yes or no, so the sentence must be there when settings were lost and must
        // be missing when they were not. The next line asks the same of the presets.
        EXPECT_EQ(message.find("The default settings are used.") != std::string::npos, c.keptSettings > 0) << message;
        EXPECT_EQ(message.find("The factory presets are used.") != std::string::npos, c.keptList > 0) << message;
        // Both counts are above zero in the last case alone, so a single picture is written.
        if (c.keptSettings && c.keptList) {  // for a person to look at: <build>/tests/screens/unusable_files.png
            const auto folder = fs::path(SX_TEST_BINARY_DIR) / "screens";
            fs::create_directories(folder);
            RenderProbe::writePNG(*RenderProbe::render(*window, 1), (folder / "unusable_files.png").string());
        }
        EXPECT_TRUE(alert->performAction("OK"));
    }
}

// The welcome's button lies over the "MIDI" switch: a press and release on it handled at once (as a host's idle
// turn takes both from the X queue) close the welcome and reach nothing beneath.
TEST_F(ParentControllerTests, ATapOnTheIntrosButtonClosesItAndReachesNothingBeneath) {
    launch();
    auto intro = std::dynamic_pointer_cast<IntroController>(container->mainController()->presentedViewController());
    ASSERT_NE(intro, nullptr);
    const auto close = intro->closeButton();
    const auto settings = container->settingsButton();
    // Both frames are converted to window coordinates before they are intersected; in their own
    // views' coordinates they could not be compared.
    const CGRect over =
        close->convert(close->bounds(), nullptr).intersection(settings->convert(settings->bounds(), nullptr));
    // If the layout changes and the two buttons no longer overlap, the test would prove nothing,
    // so it stops here.
    ASSERT_FALSE(over.isEmpty());
    const CGPoint point{over.midX(), over.midY()};
    auto touch = window->touchDown(point);
    // There is no drain between press and release, so the welcome is still closing down when the
    // release arrives.
    window->touchUp(touch, point);
    drain();
    EXPECT_EQ(container->mainController()->presentedViewController(), nullptr);
    // A tap that fell through would have opened the MIDI pop-over on the container or left its
    // button selected.
    EXPECT_EQ(container->presentedViewController(), nullptr);
    EXPECT_FALSE(settings->isSelected());
}

// The display opens the presets panel, no tab highlighted, and closes it again back to the panel it came from,
// whose tab is highlighted again.
TEST_F(ParentControllerTests, TheDisplayTogglesThePresetsPanelAndComesBack) {
    launchWithConductor();
    struct Tab {
        std::shared_ptr<TopNavButton> button;
        ChildView panel;
        std::vector<bool> selected;
    };
    // The main tab comes last because its panel is already on top at launch; each tap in the list
    // therefore changes the panel. The check after the loop relies on this order too.
    const Tab tabs[] = {
        {container->moreButton(), ChildView::moreView, {false, true, false, false}},
        {container->sampleButton(), ChildView::samplesView, {false, false, true, false}},
        {container->aboutButton(), ChildView::aboutView, {false, false, false, true}},
        {container->mainButton(), ChildView::mainView, {true, false, false, false}},
    };
    for (const auto& tab : tabs) {
        window->tap(tab.button->convert(CGPoint{10, 10}, nullptr));
        drain();
        ASSERT_EQ(navigationSelected(), tab.selected);
        tapDisplay();
        EXPECT_TRUE(container->isPresetsPanelVisible());
        // The presets panel does not become the top child view: that value goes on naming the
        // panel beneath, which is where the second tap returns to.
        EXPECT_EQ(container->topChildView(), tab.panel);
        EXPECT_EQ(container->prevTopChildView(), tab.panel);
        EXPECT_EQ(container->topContainerView()->subviews()[0], container->presetsController()->view());
        EXPECT_EQ(navigationSelected(), (std::vector<bool>(4, false)));

        tapDisplay();
        EXPECT_FALSE(container->isPresetsPanelVisible());
        EXPECT_EQ(container->topChildView(), tab.panel);
        EXPECT_NE(container->topContainerView()->subviews()[0], container->presetsController()->view());
        EXPECT_EQ(navigationSelected(), tab.selected) << "the tab of the panel shown again";
    }
    EXPECT_EQ(container->topContainerView()->subviews()[0], container->mainController()->view());

    // Another panel is shown first, so that the return to the main panel can be seen.
    window->tap(container->moreButton()->convert(CGPoint{10, 10}, nullptr));
    drain();
    container->AppNameTapped();
    EXPECT_EQ(container->topChildView(), ChildView::mainView);
    EXPECT_EQ(navigationSelected(), (std::vector<bool>{true, false, false, false}));
}

TEST_F(ParentControllerTests, EachNavigationButtonHoldsTheOthersSoASecondTouchDeselectsIt) {
    launchWithConductor();
    for (const auto& button : container->topNavButtons()) {
        // The others are held as weak pointers and have to be locked; a button must not find
        // itself among them.
        ASSERT_TRUE(button->alternateButtons());
        EXPECT_EQ(button->alternateButtons()->size(), 3u);
        for (const auto& other : *button->alternateButtons()) EXPECT_NE(other.lock(), button);
    }
    auto touch = [&](const std::shared_ptr<TopNavButton>& button) {
        window->tap(button->convert(CGPoint{10, 10}, nullptr));
        drain();
    };
    touch(container->moreButton());
    EXPECT_EQ(navigationSelected(), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(container->topChildView(), ChildView::moreView);
    // The second touch takes the highlight away but does not bring up another panel, so for a
    // while no tab is marked.
    touch(container->moreButton());
    EXPECT_EQ(navigationSelected(), (std::vector<bool>(4, false)));
    EXPECT_EQ(container->topChildView(), ChildView::moreView) << "the panel stays";
    touch(container->mainButton());
    EXPECT_EQ(navigationSelected(), (std::vector<bool>{true, false, false, false}));
}

TEST_F(ParentControllerTests, TheArrowsStepThroughThePresetsPanel) {
    launchWithConductor();
    container->rightPresetPressed();
    container->leftPresetPressed();
    container->rightPresetPressed();
    // The recording panel notes its calls in order. The comparison covers the full list, so the
    // launch itself must have recorded nothing either.
    EXPECT_EQ(presetsPanel().calls, (std::vector<std::string>{"next", "previous", "next"}));
}

TEST_F(ParentControllerTests, TheConductorReachesTheMainMoreAndPresetsPanels) {
    launch();
    // This conductor is a local one that the teardown does not know, so the test waits for its
    // audio queue itself at the end.
    auto handed = Conductor::make();
    container->setConductor(handed);
    EXPECT_EQ(container->mainController()->conductor(), handed);
    EXPECT_EQ(container->moreController()->conductor(), handed);
    EXPECT_EQ(container->presetsController()->conductor(), handed);
    container->setConductor(nullptr);
    EXPECT_EQ(container->mainController()->conductor(), nullptr);
    // The plug-in's keyboard keeps the conductor it had when the view loaded (none here).
    EXPECT_EQ(container->keyboardView()->delegate(), nullptr);
    handed->audioQueue()->sync([] {});
}

// Each notification of the instrument, from another instrument first (nothing changes), then from the
// container's own (the change shows once the main queue has run).
TEST_F(ParentControllerTests, NotificationsOfTheOwnInstrumentShowAndOthersAreIgnored) {
    launchWithConductor();
    auto keyboard = container->keyboardView();
    // The recorder stands in for the keyboard's delegate. Its log has to stay empty: a key pressed
    // by MIDI is shown on the keyboard but not reported back as if it had been played there.
    auto delegate = std::make_shared<RecordingKeyboardDelegate>();
    keyboard->setDelegate(delegate);
    auto center = LocalNotificationCenter::shared();
    auto pad = container->modWheelPad();
    auto bend = container->pitchPad();
    // The marker's centre is shifted by this amount. Since y grows downwards, the top of the pad
    // is adjust, the bottom is the height plus adjust and the middle is half the height plus
    // adjust.
    const CGFloat adjust = pad->yVisualAdjust();
    auto markerY = [](const std::shared_ptr<SXVerticalPad>& p) { return p->touchPointView()->center().y; };
    int another = 0;

    // Each post takes the sender as an argument, so the same case runs for a foreign instrument
    // and for the own one. The order matters: releasing key 60 needs the press before it, wheel 0
    // needs the 127 before it, and the bend at rest needs the bend up. Otherwise the result would
    // be there before the notification came.
    const struct {
        const char* what;
        std::function<void(const void*)> post;
        std::function<bool()> shown;
    } cases[] = {
        {"key 60 pressed", [&](const void* o) { center->postKeyPressedViaMIDI(o, 60); },
         [&] { return keyboard->onKeys().count(60) == 1 && delegate->log.empty(); }},
        {"key 60 released", [&](const void* o) { center->postKeyReleasedViaMIDI(o, 60); },
         [&] { return keyboard->onKeys().empty() && delegate->log.empty(); }},
        {"all notes off (a panic)",
         [&](const void* o) {
             // Two keys are pressed first so that there is something to release. After the foreign
             // post they are still on, which is how the case shows that it was ignored.
             keyboard->pressAdded(62, 127, false);
             keyboard->pressAdded(65, 127, false);
             center->postAllNotesOffViaMIDI(o);
         },
         [&] { return keyboard->onKeys().empty() && delegate->log.empty(); }},
        {"mod wheel 127", [&](const void* o) { center->postModWheelViaMIDI(o, 127); },
         [&] { return pad->verticalValue() == 1 && markerY(pad) == adjust; }},
        {"mod wheel 0", [&](const void* o) { center->postModWheelViaMIDI(o, 0); },
         [&] { return pad->verticalValue() == 0 && markerY(pad) == pad->bounds().height() + adjust; }},
        {"pitch bend up", [&](const void* o) { center->postPitchBendViaMIDI(o, 1.0f); },
         [&] { return markerY(bend) == adjust; }},
        {"pitch bend at rest", [&](const void* o) { center->postPitchBendViaMIDI(o, 0.5f); },
         [&] { return markerY(bend) == bend->bounds().height() / 2 + adjust; }},
        {"cutoff", [&](const void* o) { center->postParameterChange(o, BaseParameter::cutoff, 1.0f); },
         [&] { return container->displayLabel()->text() == "Cutoff: 20000.00 Hz"; }},
        {"volume", [&](const void* o) { center->postParameterChange(o, BaseParameter::volume, 0.5f); },
         [&] { return container->displayLabel()->text().rfind("Volume: ", 0) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The text of the case before is wiped, so it cannot pass for this one's.
        container->displayLabel()->setText("-");
        c.post(&another);
        drain();
        EXPECT_FALSE(c.shown()) << "another instrument's";
        // The post comes from the main thread, and even so nothing may change until the queue
        // runs.
        c.post(conductor->notificationObject());
        EXPECT_FALSE(c.shown()) << "before the main queue ran";
        drain();
        EXPECT_TRUE(c.shown());
    }
    // A bend moves the marker only; the pad's own value stays.
    EXPECT_EQ(bend->verticalValue(), 0);
    // Entries of another type are ignored.
    center->center().post(LocalNotificationCenter::keyPressedViaMIDI(), conductor->notificationObject(),
                          {{LocalNotificationCenter::keyKey, 61}});
    drain();
    EXPECT_EQ(keyboard->onKeys().count(61), 0u);
}

TEST_F(ParentControllerTests, APresetLoadShowsItsNameAndAChangedValueMarksIt) {
    launchWithConductor();
    auto preset = SubhowlPreset::make("Deep One");
    // The position is what the settings store as the current preset's index.
    preset->setPosition(3);
    conductor->loadPreset(preset, false);
    drain();
    EXPECT_EQ(display(), "Deep One");
    EXPECT_EQ(savedSettings()["currentPresetIndex"], 3);

    // The value is changed on the parameter directly, and the name is then asked for again; the
    // star shows that the value no longer matches the preset.
    conductor->filterCutoffControl()->param()->setValue(0.25f);
    container->showCurrentPresetName();
    drain();
    EXPECT_EQ(display(), "* Deep One");

    // Another instrument's preset changes nothing.
    int another = 0;
    auto other = SubhowlPreset::make("Other");
    // Position 7 differs from the 3 already saved, so an index taken over by mistake would be
    // seen.
    other->setPosition(7);
    LocalNotificationCenter::shared()->postPresetLoaded(&another, other);
    drain();
    EXPECT_EQ(savedSettings()["currentPresetIndex"], 3);
}

TEST_F(ParentControllerTests, APresetLoadGivesEveryKnobOfBothPanelsItsValueForADoubleTap) {
    // The conductor comes before the view appears, as in both deliverables: each panel binds its knobs when it
    // first shows.
    writeSettings({{"firstRun", false}});
    conductor = Conductor::make();
    // The callback gets the container before its view appears, so the conductor is in place when
    // the panels bind.
    launch<ParentController>([&](ParentController& made) { made.setConductor(conductor); });
    // Both panels have to be shown once before the preset is loaded, or the knobs of the other one
    // would not be bound yet.
    container->showChildView(ChildView::moreView);
    container->showChildView(ChildView::mainView);
    drain();
    auto preset = SubhowlPreset::make("Knobs");
    preset->setParameterValues({ParameterValuePair::make("subhowlvolumeControl", 0.3f),   // main panel
                                ParameterValuePair::make("subhowlcutoff", 0.4f)});        // more panel
    conductor->loadPreset(preset, false);
    drain();
    std::shared_ptr<Knob> cutoff;
    std::size_t knobs = 0;
    for (const auto& controls : {container->mainController()->controls(), container->moreController()->controls()})
        for (const auto& control : controls) {
            auto knob = std::dynamic_pointer_cast<Knob>(control);
            // Controls that are no knobs, and knobs without a parameter, have no preset value to
            // compare.
            if (!knob || !control->parameter()) continue;
            ++knobs;
            SCOPED_TRACE(control->parameter()->baseParameter().identifier());
            EXPECT_FLOAT_EQ(float(knob->presetKnobValue()), control->parameter()->param()->value());
            if (control->parameter()->baseParameter() == BaseParameter::cutoff) cutoff = knob;
        }
    // Guards the loop above: with few or no knobs bound it would have compared next to nothing and
    // passed.
    EXPECT_GT(knobs, 10u);
    ASSERT_NE(cutoff, nullptr);
    EXPECT_FLOAT_EQ(float(cutoff->presetKnobValue()), 0.4f);

    // Turned away, a double tap brings the cutoff back to the preset's.
    conductor->filterCutoffControl()->param()->setValue(0.9f);
    // After the drain the knob has had the chance to follow the new value of 0.9, so the double
    // tap starts away from the preset's 0.4.
    drain();
    cutoff->doubleTapped();
    EXPECT_NEAR(conductor->filterCutoffControl()->param()->value(), 0.4f, 1e-6);
}

TEST_F(ParentControllerTests, APresetAnnouncedOnAnotherThreadIsTakenToTheMainQueue) {
    launchWithConductor();
    auto preset = SubhowlPreset::make("Far Away");
    preset->setPosition(5);
    preset->setParameterValues({ParameterValuePair::make("subhowlcutoff", 0.4f)});
    // The thread is joined first, so the announcement is complete before the settings are read;
    // what is still to come waits in the main queue.
    std::thread([&] { conductor->loadPreset(preset, false); }).join();
    EXPECT_NE(savedSettings()["currentPresetIndex"], 5) << "nothing written off the main thread";
    drain();
    EXPECT_EQ(savedSettings()["currentPresetIndex"], 5);
    EXPECT_EQ(display(), "Far Away");
}

TEST_F(ParentControllerTests, OlderStoredListsGetTheFactoryPresetsMergedAndTheVersionStays) {
    const struct {
        // The limit lies above 1.05 and no higher than 1.1: a list stored as 1.1 is left alone. A
        // merge does not raise the stored version, which reads the same afterwards.
        double stored;
        bool merged;
    } cases[] = {{1.0, true}, {1.05, true}, {1.1, false}, {1.2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        writeSettings({{"firstRun", false}, {"presetsVersion", c.stored}});
        launch();
        EXPECT_EQ(presetsPanel().calls, c.merged ? std::vector<std::string>{"merge subSubhowl"}
                                                 : std::vector<std::string>{});
        EXPECT_EQ(savedSettings()["presetsVersion"], c.stored);
        // The window goes before the container it shows, and the next case launches a new one with
        // an empty record of calls.
        window.reset();
        container.reset();
    }
}

TEST_F(ParentControllerTests, AMissingOutletStopsTheScene) {
    // The scene's factory makes a plain container and connects no outlets. Making it succeeds; the
    // exception comes when the view is first asked for and loads.
    UIStoryboard::registerScene("Parent", "Bare", [] { return std::make_shared<ParentController>(); });
    auto bare = UIStoryboard::make("Parent")->instantiateViewController("Bare");
    EXPECT_THROW(bare->view(), NSException);
}

}  // namespace
