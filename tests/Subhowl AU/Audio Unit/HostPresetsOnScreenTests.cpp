// A host's presets as the plug-in's interface shows them, its presets screen open: whatever the user's list holds,
// the screen, the display and the notes show the preset that plays. A row is current only when it is that preset;
// a preset the list does not hold as it plays keeps its name until another is picked, and a change of it is saved
// as a preset of its own, never into the listed preset of its uid.
#include "AudioUnitViewController.h"

#include "AppSceneFixture.h"
#include "ParentController.h"
#include "PresetSavePopOver.h"
#include "PresetUIButton.h"
#include "PresetsController.h"
#include "PresetsList.h"
#include "PresetsListStore.h"
#include "TopNavButton.h"
#include "SubhowlAudioUnit.h"
#include "SubhowlPreset.h"
#include "UILabel.h"
#include "UITableView.h"
#include "UITextView.h"
#include "../UserPresetListCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

class HostPresetsOnScreenTests : public AppSceneFixture {
protected:
    void SetUp() override {
        AppSceneFixture::SetUp();
        SubhowlStoryboards::registerPanels();  // the real presets panel in place of the recording one
        useTheBuildsWaves();                   // every waveform a preset names
        writeSettings({{"firstRun", false}});
        AudioUnitViewController::registerScene();
        const auto resources = home / "factory";
        std::filesystem::create_directories(resources);
        std::ofstream(resources / "subSubhowl.json") << factoryList().dump();
        factoryBundle = std::make_shared<Bundle>(resources, nlohmann::json::object());
    }
    void TearDown() override {
        close();
        UIStoryboard::unregister(AudioUnitViewController::storyboardName);
        AppSceneFixture::TearDown();
    }

    // A new instance of the plug-in, started as a host starts one, on the user's list stored as `list` and read as
    // a process reads it at start; its interface open on the presets screen.
    void open(const nlohmann::json& list) {
        close();
        FilePersistence::save(list, AppGroup::sharedContainer(), PresetsList::fileName);
        presets = PresetsList::make(std::make_shared<PresetsListStore>(AppGroup::sharedContainer(), factoryBundle,
                                                                       PersistenceDirectory::documents()));
        unit = SubhowlAudioUnit::make();
        unit->setPresetsList(presets);
        unit->conductor()->setPresetsList(presets);
        unit->loadFirstFactoryPreset();
        auto controller = std::dynamic_pointer_cast<AudioUnitViewController>(
            UIStoryboard::make(AudioUnitViewController::storyboardName)->instantiateInitialViewController());
        ASSERT_NE(controller, nullptr);
        controller->setAudioUnit(unit);
        window = std::make_shared<UIWindow>(CGRect({0, 0}, controller->view()->bounds().size));
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        drain();
        ASSERT_EQ(controller->children().size(), 1u);
        container = std::dynamic_pointer_cast<ParentController>(controller->children()[0]);
        ASSERT_NE(container, nullptr);
        container->setPresetsList(presets);
        screen = container->presetsController();
        screen->setPresetsList(presets);
        container->showChildView(ChildView::presetsView);
        drain();
        table().layoutIfNeeded();
    }
    void close() {
        if (unit) unit->conductor()->audioQueue()->sync([] {});
        drain();
        window.reset();
        container.reset();
        screen.reset();
        unit.reset();
    }

    // The host picks the preset of this record from its menu.
    void pick(const nlohmann::json& record) {
        ASSERT_TRUE(unit->loadPresetRecord(record));
        drain();
    }
    // The row of the list that is the preset of this record as it plays: the same uid, name and sound.
    std::optional<IndexPath> rowPlaying(const nlohmann::json& record) const {
        const auto named = SubhowlPreset::fromDictionary(record);
        const auto& sorted = presets->sortedPresets();
        for (std::size_t i = 0; i < sorted.size(); ++i)
            if (sorted[i]->uid() == named->uid() && sorted[i]->name() == named->name() && sorted[i]->soundsAs(*named))
                return IndexPath(int(i), 0);
        return std::nullopt;
    }
    // Another process changes the stored list's preset of that uid, the user's now, and saves it; this screen
    // follows the file as its watcher does.
    void changedElsewhere(const std::string& uid, const std::function<void(nlohmann::json&)>& change) {
        auto list = FilePersistence::retrieve(PresetsList::fileName, AppGroup::sharedContainer());
        for (auto& preset : list) {
            if (preset["uid"] != uid) continue;
            change(preset);
            preset["isUser"] = true;
        }
        FilePersistence::save(list, AppGroup::sharedContainer(), PresetsList::fileName);
        screen->followStoredList();
        drain();
    }
    static float recorded(const nlohmann::json& record, const std::string& identifier) {
        for (const auto& pair : record["parameterValues"])
            if (pair["identifier"] == identifier) return pair["value"];
        return -1;
    }
    // The first row of the record's uid, whatever it holds.
    std::optional<IndexPath> rowOfUid(const std::string& uid) const {
        const auto& sorted = presets->sortedPresets();
        for (std::size_t i = 0; i < sorted.size(); ++i)
            if (sorted[i]->uid() == uid) return IndexPath(int(i), 0);
        return std::nullopt;
    }
    // The screen, the display and the notes show the preset of this record as the one playing, its row selected when
    // the list holds it as it plays and none otherwise, and a state the host saves names it.
    void expectShown(const nlohmann::json& record) {
        drain();
        const auto named = SubhowlPreset::fromDictionary(record);
        EXPECT_EQ(table().indexPathForSelectedRow(), rowPlaying(record));
        EXPECT_EQ(container->displayLabel()->text(), named->name());
        EXPECT_EQ(description().text(), named->infoText());
        EXPECT_EQ(unit->fullState().value("presetUID", ""), named->uid());
        ASSERT_NE(unit->conductor()->currentPreset(), nullptr);
        EXPECT_TRUE(unit->conductor()->currentPreset()->soundsAs(*named));
    }
    // Taps the row, brought into view first, as the user does.
    void tap(const IndexPath& row) {
        bringIntoView(row);
        table().delegate()->didSelectRow(table(), row);
        drain();
    }
    // Deletes the row, brought into view first, as the user does.
    void deleteRow(const IndexPath& row) {
        bringIntoView(row);
        table().dataSource()->commit(table(), UITableViewCell::EditingStyle::remove, row);
        drain();
    }
    void bringIntoView(const IndexPath& row) {
        table().scrollToRow(row, UITableView::ScrollPosition::middle, false);
        table().layoutIfNeeded();
    }
    // Saves under the name typed into the save pop-over, as the user does.
    void saveAs(const std::optional<std::string>& typed = std::nullopt) {
        screen->performSegue("SegueToSave", std::any(std::static_pointer_cast<UIViewController>(screen)));
        drain();
        auto popOver = std::dynamic_pointer_cast<PresetSavePopOver>(screen->presentedViewController());
        ASSERT_NE(popOver, nullptr);
        if (typed) popOver->outlets().nameTextField.lock()->setText(*typed);
        popOver->outlets().saveButton.lock()->callback()(1);
        drain();
    }
    // Renames the current preset to `typed` in the rename pop-over, as the user does.
    void rename(const std::string& typed) {
        screen->performSegue("SegueToEdit", std::any(std::static_pointer_cast<UIViewController>(screen)));
        drain();
        auto popOver = std::dynamic_pointer_cast<PresetSavePopOver>(screen->presentedViewController());
        ASSERT_NE(popOver, nullptr);
        popOver->outlets().nameTextField.lock()->setText(typed);
        popOver->outlets().saveButton.lock()->callback()(1);
        drain();
    }
    static nlohmann::json withoutPosition(nlohmann::json preset) {
        preset.erase("position");
        return preset;
    }
    // The stored list's preset of that uid, or null.
    static nlohmann::json stored(const std::string& uid) {
        for (const auto& preset : FilePersistence::retrieve(PresetsList::fileName, AppGroup::sharedContainer()))
            if (preset["uid"] == uid) return preset;
        return nullptr;
    }
    UITableView& table() { return *screen->outlets().tableView.lock(); }
    UITextView& description() { return *screen->outlets().presetDescriptionField.lock(); }

    std::shared_ptr<Bundle> factoryBundle;
    std::shared_ptr<SubhowlAudioUnit> unit;
    std::shared_ptr<PresetsController> screen;
};

// The user-list table as the open interface shows it: a new instance and every preset of the host's menu (the
// factory's and the user's own) is shown as it plays, and tapping the row of its uid that holds another version
// loads that one.
TEST_F(HostPresetsOnScreenTests, ANewInstanceAndEachHostPresetAreShownAsTheyPlayWhateverTheListHolds) {
    const auto factory = factoryList();
    ASSERT_TRUE(factory.is_array());
    for (const auto& listCase : userListCases()) {
        SCOPED_TRACE(listCase.name);
        const auto list = listCase.make(factory);
        open(list);
        {
            SCOPED_TRACE("a new instance");
            expectShown(firstFactoryPreset());
        }
        // The factory's presets, and the user's that are not one of them wherever they stand, as a host's menu
        // offers them.
        auto menu = factory;
        for (const auto& preset : list)
            if (std::none_of(factory.begin(), factory.end(), [&](const auto& original) {
                    return withoutPosition(original) == withoutPosition(preset);
                }))
                menu.push_back(preset);
        for (const auto& record : menu) {
            SCOPED_TRACE(record["name"].get<std::string>());
            pick(record);
            expectShown(record);
            const auto other = rowOfUid(record["uid"]);
            if (!other || rowPlaying(record)) continue;
            tap(*other);
            EXPECT_EQ(table().indexPathForSelectedRow(), other) << "the tapped row's version loads";
            EXPECT_EQ(unit->conductor()->currentPreset(), presets->sortedPresets()[std::size_t(other->row)]);
            EXPECT_EQ(description().text(), presets->sortedPresets()[std::size_t(other->row)]->infoText());
            EXPECT_EQ(container->displayLabel()->text(), presets->sortedPresets()[std::size_t(other->row)]->name());
        }
    }
}

// The user edited the factory's first preset under its own name, and a new instance plays the factory's. Changes
// of the list leave it named as it plays; Save with the proposed name, which the user's version carries, adds it
// to the list as a preset of its own and says so, the user's version unchanged.
TEST_F(HostPresetsOnScreenTests, AHostsPresetListedWithOtherContentKeepsItsNameAndIsSavedAsAPresetOfItsOwn) {
    const auto first = firstFactoryPreset();
    open(userListCases().at(3).make(factoryList()));
    const auto usersVersion = withoutPosition(stored(first["uid"]));
    ASSERT_TRUE(usersVersion.is_object());
    expectShown(first);

    // Another row deleted, then a change that cannot be written.
    ASSERT_NE(presets->sortedPresets()[0]->uid(), first["uid"]);
    deleteRow(IndexPath(0, 0));
    expectShown(first);
    failWrites(PresetsList::fileName, ENOSPC);
    screen->toggleFavorite();
    drain();
    EXPECT_NE(toldUnder(PresetsController::saveFailedTitle).find("No space left"), std::string::npos);
    FilePersistence::setBeforeRenameForTesting(nullptr);
    expectShown(first);

    const auto before = presets->sortedPresets().size();
    saveAs();
    EXPECT_EQ(withoutPosition(stored(first["uid"])), usersVersion);
    ASSERT_EQ(presets->sortedPresets().size(), before + 1);
    const auto added = presets->sortedPresets().back();
    EXPECT_EQ(added->name(), first["name"].get<std::string>() + " 2") << "named apart from the user's version";
    EXPECT_NE(added->uid(), first["uid"]) << "the uid is the user's version's";
    EXPECT_TRUE(added->soundsAs(*SubhowlPreset::fromDictionary(first)));
    EXPECT_EQ(unit->conductor()->currentPreset()->uid(), added->uid());
    EXPECT_TRUE(stored(added->uid()).is_object());
    const auto told = toldUnder(PresetsController::addedToListTitle);
    EXPECT_NE(told.find("\u201cClean Sub\u201d in the list is unchanged"), std::string::npos) << told;
    drain();
    EXPECT_EQ(table().indexPathForSelectedRow(), IndexPath(int(before), 0));
}

// The experiment, as a host reopens a session: the user's list holds "Clean Sub" edited under its own name
// and uid, and the session was saved while the factory's played. A new instance restores the state the host saved:
// it shows and plays the factory's, as the host's load of it does (no row, its name without a mark of change, its
// notes), and Save with the proposed name adds it under a name apart, the user's version unchanged in both files.
TEST_F(HostPresetsOnScreenTests, AReopenedSessionShowsItsPresetAsAHostsLoadDoesAndSaveKeepsTheUsersVersion) {
    const auto first = firstFactoryPreset();
    const auto list = listWithFirstPresetEdited();
    open(list);
    expectShown(first);
    const auto saved = unit->fullState();

    open(list);  // the host started again, on the same list
    unit->setFullState(saved);
    advance(SubhowlAudioUnit::kStateRestoreDelay);
    drain();
    expectShown(first);
    EXPECT_FLOAT_EQ(unit->conductor()->filterCutoffControl()->param()->value(), recorded(first, "subhowlcutoff"));
    EXPECT_EQ(unit->fullState()["presetRecord"], saved["presetRecord"]) << "the state saved next names it too";

    const auto usersVersion = withoutPosition(stored(first["uid"]));
    saveAs();
    for (const auto& where : {AppGroup::sharedContainer(), PersistenceDirectory::documents()})
        for (const auto& preset : FilePersistence::retrieve(PresetsList::fileName, where))
            if (preset["uid"] == first["uid"]) {
                EXPECT_EQ(withoutPosition(preset), usersVersion);
            }
    const auto added = presets->sortedPresets().back();
    EXPECT_EQ(added->name(), first["name"].get<std::string>() + " 2");
    EXPECT_TRUE(added->soundsAs(*SubhowlPreset::fromDictionary(first)));
    EXPECT_NE(toldUnder(PresetsController::addedToListTitle).find("\u201cClean Sub\u201d in the list is unchanged"),
              std::string::npos);
}

// The list changing under the preset playing, here or elsewhere, decides again which row is it, as a host's load
// decides it. A factory preset the user deleted, picked from the host's menu, becomes its row when Restore Factory
// Presets or another instance's save brings it back, and a change then goes into that row rather than adding a
// copy. Another process's rename or notes of the listed preset playing are followed; its sound changed elsewhere,
// the screen keeps showing what plays, with no row.
TEST_F(HostPresetsOnScreenTests, TheListChangingUnderThePresetPlayingDecidesAgainWhichRowIsIt) {
    const auto factory = factoryList();
    const auto first = firstFactoryPreset();
    auto withoutLast = factory;
    const auto deleted = withoutLast.back();
    withoutLast.erase(withoutLast.size() - 1);
    // The first preset's field changed in another process: the record shown afterwards.
    const auto firstChangedElsewhere = [&](const char* key, const char* value) {
        changedElsewhere(first["uid"], [&](nlohmann::json& p) { p[key] = value; });
        auto shown = first;
        shown[key] = value;
        return shown;
    };
    struct Case {
        const char* name;
        bool pickDeleted;  // the host picks the factory preset the list lacks; else the new instance's plays
        // Changes the list; returns the record of what is shown playing afterwards.
        std::function<nlohmann::json()> change;
        bool typedBefore = false;  // notes typed in the box as the list changes
    };
    const auto anotherInstanceBringsItBack = [&] {
        auto other = std::make_shared<PresetsController>();
        other->setPresetsList(presets);
        other->appendPreset(SubhowlPreset::fromDictionary(deleted));
        EXPECT_TRUE(other->savePresetsList());
        return deleted;
    };
    const std::vector<Case> cases{
        {"Restore Factory Presets brings it back", true,
         [&] {
             EXPECT_TRUE(screen->restoreFactoryPresets());
             return deleted;
         }},
        {"another instance's save brings it back", true, anotherInstanceBringsItBack},
        // What is typed stays typed, and belongs to the row that is now the preset playing.
        {"another instance's save brings it back while notes are typed", true, anotherInstanceBringsItBack, true},
        {"renamed elsewhere", false, [&] { return firstChangedElsewhere("name", "Renamed Elsewhere"); }},
        {"its notes changed elsewhere", false,
         [&] { return firstChangedElsewhere("infoText", "Notes from elsewhere"); }},
        {"its sound changed elsewhere", false,
         [&] {
             changedElsewhere(first["uid"], [](nlohmann::json& p) {
                 for (auto& pair : p["parameterValues"])
                     if (pair["identifier"] == "subhowlcutoff") pair["value"] = 0.3;
             });
             return first;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.pickDeleted ? withoutLast : factory);
        if (c.pickDeleted) {
            pick(deleted);
            expectShown(deleted);
            ASSERT_FALSE(table().indexPathForSelectedRow());
        }
        if (c.typedBefore) description().setText("Changed notes");
        auto shown = c.change();
        drain();
        if (c.typedBefore) shown["infoText"] = "Changed notes";
        expectShown(shown);
        if (!c.pickDeleted) continue;
        EXPECT_TRUE(table().indexPathForSelectedRow()) << "its row is current";
        const auto count = presets->sortedPresets().size();
        if (!c.typedBefore) description().setText("Changed notes");
        screen->doneEditingPressed();
        drain();
        EXPECT_EQ(alertOnTop(), nullptr);
        EXPECT_EQ(presets->sortedPresets().size(), count) << "no copy added";
        EXPECT_EQ(stored(deleted["uid"])["infoText"], "Changed notes");
    }
}

// Each pick of the same host preset, changed alike, adds it to the list once, under a name apart from the listed
// preset it is another version of; the alerts say what happened: "as it plays" only when what was added is the
// sound playing, and never that the listed presets are unchanged as a row is added.
TEST_F(HostPresetsOnScreenTests, EachPickOfAHostPresetChangedAlikeAddsOneCopyNamedApart) {
    const auto first = firstFactoryPreset();
    open(listWithFirstPresetEdited());
    expectShown(first);
    const auto count = presets->sortedPresets().size();
    saveAs();
    ASSERT_EQ(presets->sortedPresets().size(), count + 1);
    const auto added = presets->sortedPresets().back();
    EXPECT_EQ(added->name(), "Clean Sub 2");
    auto told = toldUnder(PresetsController::addedToListTitle);
    EXPECT_NE(told.find("\u201cClean Sub\u201d as it plays was added"), std::string::npos) << told;
    EXPECT_EQ(told.find("listed are unchanged"), std::string::npos) << told;

    pick(first);
    expectShown(first);
    saveAs();
    EXPECT_EQ(presets->sortedPresets().size(), count + 1) << "the same preset added again";
    EXPECT_EQ(unit->conductor()->currentPreset(), added);
    told = toldUnder(PresetsController::alreadyListedTitle);
    EXPECT_NE(told.find("\u201cClean Sub 2\u201d"), std::string::npos) << told;

    // Other notes, with a knob moved: another preset, whose sound is not what plays.
    pick(first);
    unit->conductor()->filterCutoffControl()->param()->setValue(0.7f);
    description().setText("Other notes");
    screen->doneEditingPressed();
    drain();
    ASSERT_EQ(presets->sortedPresets().size(), count + 2);
    EXPECT_EQ(presets->sortedPresets().back()->name(), "Clean Sub 3");
    EXPECT_EQ(presets->sortedPresets().back()->infoText(), "Other notes");
    told = toldUnder(PresetsController::addedToListTitle);
    EXPECT_EQ(told.find("as it plays"), std::string::npos) << told;
    EXPECT_EQ(told.find("listed are unchanged"), std::string::npos) << told;
}

// The experiment: notes typed over a host's preset that the list holds another version of, then Save with
// the proposed name or another listed preset's, or Rename, without Done. The one action adds one preset, told once,
// holding what the screen showed: the sound playing, the notes as typed, the name chosen (apart from the listed
// preset's of that name), as the alert names it. It is current, the box shows its notes, nothing is left typed to
// add another, and the listed presets are unchanged.
TEST_F(HostPresetsOnScreenTests, NotesTypedOverAHostsPresetGoIntoTheOnePresetItsSaveOrRenameAdds) {
    const auto first = firstFactoryPreset();
    struct Way {
        const char* name;
        std::function<void()> save;
        const char* added;  // the name of the preset added
        const char* untouched = nullptr;  // a listed preset of the name chosen, unchanged
    };
    const Way ways[] = {
        {"Save with the proposed name", [&] { saveAs(); }, "Clean Sub 2"},
        {"Save under another listed preset's name", [&] { saveAs("808 Classic"); }, "808 Classic 2", "808 Classic"},
        {"Rename", [&] { rename("X"); }, "X"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const auto list = listWithFirstPresetEdited();
        open(list);
        expectShown(first);
        ASSERT_EQ(first["name"], "Clean Sub");
        const auto usersVersion = withoutPosition(stored(first["uid"]));
        const auto count = presets->sortedPresets().size();
        description().becomeFirstResponder();
        window->insertText(" Warm.");
        const auto typed = description().text();
        way.save();
        ASSERT_EQ(presets->sortedPresets().size(), count + 1) << "one action, one preset";
        const auto added = presets->sortedPresets().back();
        EXPECT_EQ(added->name(), way.added);
        EXPECT_EQ(added->infoText(), typed);
        EXPECT_TRUE(added->soundsAs(*SubhowlPreset::fromDictionary(first)));
        EXPECT_EQ(stored(added->uid())["infoText"], typed);
        EXPECT_EQ(withoutPosition(stored(first["uid"])), usersVersion);
        EXPECT_EQ(unit->conductor()->currentPreset()->uid(), added->uid());
        EXPECT_EQ(description().text(), typed);
        const auto told = toldUnder(PresetsController::addedToListTitle);
        EXPECT_NE(told.find("as \u201c" + std::string(way.added) + "\u201d"), std::string::npos) << told;
        if (way.untouched) {
            const auto listed =
                std::find_if(list.begin(), list.end(), [&](const auto& p) { return p["name"] == way.untouched; });
            ASSERT_NE(listed, list.end());
            EXPECT_EQ(withoutPosition(stored((*listed)["uid"])), withoutPosition(*listed));
            EXPECT_NE(told.find("\u201c" + std::string(way.untouched) + "\u201d in the list is unchanged"),
                      std::string::npos)
                << told;
        }
        EXPECT_EQ(alertOnTop(), nullptr) << "one preset added, one alert";
        pick(factoryList()[1]);
        EXPECT_EQ(presets->sortedPresets().size(), count + 1) << "the notes were left typed and added again";
    }
}

// Notes typed while a restored state named no preset outlive the host's pick of a preset the list holds another
// version of: the box keeps them and says so, and Save with the proposed name adds that preset with them.
TEST_F(HostPresetsOnScreenTests, NotesTypedWithNoPresetCurrentGoIntoTheHostsPresetTheNextSaveAdds) {
    const auto first = firstFactoryPreset();
    open(listWithFirstPresetEdited());
    auto state = unit->fullState();
    state.erase("presetUID");
    unit->setFullState(state);
    advance(1);
    drain();
    ASSERT_EQ(unit->conductor()->currentPreset(), nullptr);
    description().becomeFirstResponder();
    window->insertText("warm");

    pick(first);
    EXPECT_EQ(container->displayLabel()->text(), first["name"]);
    EXPECT_EQ(description().text(), "warm");
    toldUnder(PresetsController::notesKeptTitle);
    const auto count = presets->sortedPresets().size();
    saveAs();
    ASSERT_EQ(presets->sortedPresets().size(), count + 1);
    const auto added = presets->sortedPresets().back();
    EXPECT_EQ(added->name(), "Clean Sub 2");
    EXPECT_EQ(added->infoText(), "warm");
    EXPECT_EQ(stored(added->uid())["infoText"], "warm");
    EXPECT_NE(stored(first["uid"])["infoText"], "warm");
    toldUnder(PresetsController::addedToListTitle);
}

// A factory preset the user deleted, picked from the host's menu: saves of the list elsewhere and here, a deleted
// row and a change that cannot be written leave it named, with its notes, and the state the host saves names it.
// Its notes edited are saved with it, added to the list again under its own uid.
TEST_F(HostPresetsOnScreenTests, ADeletedFactoryPresetPickedFromTheHostKeepsItsNameThroughListEvents) {
    auto list = factoryList();
    const auto deleted = list.back();
    list.erase(list.size() - 1);
    open(list);
    pick(deleted);
    expectShown(deleted);

    // The app saves a preset of its own.
    auto elsewhere = list;
    elsewhere.push_back(SubhowlPreset::make("Saved in the app")->encode());
    renumber(elsewhere);
    FilePersistence::save(elsewhere, AppGroup::sharedContainer(), PresetsList::fileName);
    screen->followStoredList();
    EXPECT_EQ(presets->sortedPresets().back()->name(), "Saved in the app");
    expectShown(deleted);
    // Another instance in the same host saves one.
    auto other = std::make_shared<PresetsController>();
    other->setPresetsList(presets);
    other->appendPreset(SubhowlPreset::make("Saved in another instance"));
    ASSERT_TRUE(other->savePresetsList());
    expectShown(deleted);
    deleteRow(IndexPath(0, 0));
    expectShown(deleted);
    failWrites(PresetsList::fileName, EROFS);
    screen->toggleFavorite();
    drain();
    toldUnder(PresetsController::saveFailedTitle);
    FilePersistence::setBeforeRenameForTesting(nullptr);
    expectShown(deleted);

    description().setText("My notes");
    screen->doneEditingPressed();
    drain();
    const auto added = stored(deleted["uid"]);
    ASSERT_TRUE(added.is_object()) << "the notes were saved nowhere";
    EXPECT_EQ(added["name"], deleted["name"]);
    EXPECT_EQ(added["infoText"], "My notes");
    EXPECT_EQ(added["parameterValues"], deleted["parameterValues"]);
    toldUnder(PresetsController::addedToListTitle);
    EXPECT_EQ(table().indexPathForSelectedRow(), rowOfUid(deleted["uid"]));
    EXPECT_EQ(container->displayLabel()->text(), deleted["name"]);
}

// Notes typed for the preset playing, neither stored with Done nor dropped with Cancel, outlive the host loading
// another preset: they are stored into the preset they were typed for as Done stores them (a factory preset then
// counts as the user's own; one the list does not hold as it played is added as a preset of its own), and the
// screen shows the host's preset, editing ended.
TEST_F(HostPresetsOnScreenTests, NotesBeingTypedAreStoredIntoTheirPresetWhenTheHostLoadsAnother) {
    auto list = factoryList();
    const auto deleted = list.back();
    list.erase(list.size() - 1);
    open(list);
    const auto first = firstFactoryPreset();
    ASSERT_EQ(list[0]["uid"], first["uid"]);
    const auto type = [&](const std::string& text) {
        description().becomeFirstResponder();
        window->insertText(text);
        return description().text();
    };
    const auto hostPicks = [&](const nlohmann::json& record) {
        pick(record);
        EXPECT_EQ(unit->conductor()->currentPreset()->uid(), record["uid"]);
        EXPECT_EQ(description().text(), record["infoText"]);
        EXPECT_FALSE(description().isFirstResponder());
        EXPECT_TRUE(screen->outlets().doneEditingButton.lock()->isHidden());
    };

    const auto typedIntoFirst = type(" Round and warm.");
    hostPicks(list[1]);
    EXPECT_EQ(stored(first["uid"])["infoText"], typedIntoFirst);
    EXPECT_EQ(stored(first["uid"])["isUser"], true);
    EXPECT_EQ(presets->sortedPresets()[std::size_t(rowOfUid(first["uid"])->row)]->infoText(), typedIntoFirst);

    pick(deleted);
    const auto typedIntoDeleted = type(" Mine.");
    hostPicks(list[2]);
    const auto added = stored(deleted["uid"]);
    ASSERT_TRUE(added.is_object()) << "the notes were saved nowhere";
    EXPECT_EQ(added["infoText"], typedIntoDeleted);
    EXPECT_EQ(added["parameterValues"], deleted["parameterValues"]);
    toldUnder(PresetsController::addedToListTitle);
    EXPECT_EQ(unit->conductor()->currentPreset()->uid(), list[2]["uid"]);

    // The screen's own change of preset is no host's load: Save As takes what was typed into the one preset it adds.
    auto renamed = list[3];
    renamed["name"] = "Renamed in the host";
    pick(renamed);
    const auto typedIntoRenamed = type(" Notes.");
    const auto before = presets->sortedPresets().size();
    saveAs("Kept notes");
    ASSERT_EQ(presets->sortedPresets().size(), before + 1);
    EXPECT_EQ(presets->sortedPresets().back()->infoText(), typedIntoRenamed);
    EXPECT_EQ(alertOnTop(), nullptr);
}

// Notes typed for the first preset reach it whatever the host does meanwhile, and never the preset the host loads:
// a load on the host's own thread that makes another preset current just before a key is typed, a load while the
// presets panel is hidden, the instance's interface going away (as the plug-in's interface closes its window).
TEST_F(HostPresetsOnScreenTests, NotesTypedReachTheirPresetWhateverTheHostDoesOnAnyThread) {
    const auto list = factoryList();
    const auto first = firstFactoryPreset();
    ASSERT_EQ(list[0]["uid"], first["uid"]);
    struct Way {
        const char* name;
        // Types into the notes and takes the way out; what was typed.
        std::function<std::string()> typeAndLeave;
    };
    const auto type = [&](const std::string& text) {
        description().becomeFirstResponder();
        window->insertText(text);
        return description().text();
    };
    const Way ways[] = {
        {"a key typed as the host's thread loads another",
         [&] {
             // The host's thread makes the other preset current; the screen hears of it on the main queue, after
             // the key.
             std::thread host([&] { unit->loadPresetRecord(list[1]); });
             host.join();
             const auto typed = type(" Warm.");
             drain();
             EXPECT_EQ(description().text(), list[1]["infoText"]) << "the box shows the preset loaded";
             return typed;
         }},
        {"a host's load with the presets panel hidden",
         [&] {
             const auto typed = type(" Warm.");
             window->tap(container->mainButton()->convert(CGPoint{10, 10}, nullptr));
             drain();
             pick(list[1]);
             return typed;
         }},
        {"the interface going away",
         [&] {
             const auto typed = type(" Warm.");
             window->setRootViewController(nullptr);
             drain();
             return typed;
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        open(list);
        const auto typed = way.typeAndLeave();
        const auto stored = this->stored(first["uid"]);
        ASSERT_TRUE(stored.is_object());
        EXPECT_EQ(stored["infoText"], typed);
        EXPECT_EQ(this->stored(list[1]["uid"])["infoText"], list[1]["infoText"]) << "nothing typed went into it";
    }
}

// A host saves its state, reads the current preset's record, restores states and loads its presets on a thread of
// its own (LV2 allows any but the audio thread), while on the interface's thread the user types notes into the
// current preset and marks it a favourite, each save replacing the list's presets and writing their names. Under
// ThreadSanitizer a read of the list, or of a preset's name or notes, that is not safe shows; in every build each
// state the host saves names one of the presets it loads, whole: its uid, its name and notes as they were typed.
TEST_F(HostPresetsOnScreenTests, AHostThreadSavesAndLoadsWhileTheInterfaceChangesTheList) {
    const auto list = factoryList();
    open(list);
    std::atomic<bool> interfaceDone{false};
    // The host's turns, and how many it may have taken so far: a few for each change of the interface, so that the
    // work its loads leave on the main queue does not outrun the interface's thread that drains it.
    constexpr long turnsAChange = 4;
    std::atomic<long> hostTurns{0}, allowed{turnsAChange};
    std::vector<nlohmann::json> records;
    std::thread host([&] {
        for (long turn = 0; !interfaceDone.load(); ++turn) {
            if (turn >= allowed.load()) {
                std::this_thread::yield();
                --turn;
                continue;
            }
            const auto state = unit->fullState();
            if (state.contains("presetRecord")) records.push_back(state["presetRecord"]);
            if (const auto record = unit->currentPresetRecord()) records.push_back(*record);
            if (turn % 4 == 3) unit->setFullState(state);
            else unit->loadPresetRecord(list[turn % 2]);
            hostTurns.fetch_add(1);
        }
    });
    // Until the host's thread has overlapped the interface's for a good many turns, however they are scheduled.
    constexpr long overlappingTurns = 80;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int change = 0; change < 20 || hostTurns.load() < overlappingTurns; ++change) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the host's thread took " << hostTurns.load() << " of " << overlappingTurns << " turns";
            break;
        }
        allowed.fetch_add(turnsAChange);
        description().becomeFirstResponder();
        window->insertText(" " + std::to_string(change));
        screen->doneEditingPressed();
        drain();
        screen->toggleFavorite();
        drain();
    }
    interfaceDone = true;
    host.join();
    drain();

    ASSERT_FALSE(records.empty());
    for (const auto& record : records) {
        const auto named = std::find_if(list.begin(), list.begin() + 2, [&](const auto& preset) {
            return preset["uid"] == record["uid"];
        });
        ASSERT_NE(named, list.begin() + 2) << record.dump();
        EXPECT_EQ(record["name"], (*named)["name"]);
        const std::string notes = record["infoText"];
        EXPECT_EQ(notes.rfind((*named)["infoText"].get<std::string>(), 0), 0u) << notes;
    }
}

// A host reads its menu of the presets, picks one from it and restores states of an older build (the preset's uid
// alone, of one listed or deleted since) on its own thread, while the interface's thread publishes the list anew,
// again and again, in turn as opened and renamed (one length, every name another). Each read goes through the list
// as published when it began, held until it ends: under a sanitizer, a list let go of while it is still read shows,
// and in every build each menu is one of the two lists whole, never a part of one and a part of the other.
TEST_F(HostPresetsOnScreenTests, AHostThreadReadsItsMenuAndPicksFromTheListWholeWhileTheInterfacePublishesItAnew) {
    using Menu = std::vector<std::pair<int64_t, std::string>>;
    const auto menuOf = [](const std::vector<std::shared_ptr<AUAudioUnitPreset>>& presets) {
        Menu menu;
        for (const auto& preset : presets) menu.emplace_back(preset->number(), preset->name());
        return menu;
    };
    const auto list = factoryList();
    open(list);
    const PresetsList::Presets opened = presets->presets();
    PresetsList::Presets renamed;
    for (auto record : list) {
        record["name"] = "Renamed " + record["name"].get<std::string>();
        renamed.push_back(SubhowlPreset::fromDictionary(record));
    }
    const Menu openedMenu = menuOf(unit->factoryPresets());
    presets->setPresets(renamed);
    const Menu renamedMenu = menuOf(unit->factoryPresets());
    presets->setPresets(opened);
    ASSERT_EQ(openedMenu.size(), list.size());
    ASSERT_EQ(renamedMenu.size(), list.size());
    ASSERT_NE(openedMenu, renamedMenu);

    constexpr int kTurns = 200, kReadsPerTurn = 100;
    std::atomic<bool> hostDone{false};
    std::atomic<long> published{0};
    std::size_t menus = 0;
    std::vector<Menu> mixed;  // the host thread's, read once it has ended
    std::thread host([&] {
        // Only once the interface publishes, so that the reads meet its changes however the threads are scheduled.
        while (published.load() == 0) std::this_thread::yield();
        const auto unlisted = AUAudioUnitPreset::make(int64_t(list.size()) + 1, "a preset no longer listed");
        for (int turn = 0; turn < kTurns; ++turn) {
            std::vector<std::shared_ptr<AUAudioUnitPreset>> menu;
            // Most reads: the menu, and a pick and a restore naming a preset the list no longer holds, which have
            // the whole list read.
            for (int read = 0; read < kReadsPerTurn; ++read, ++menus) {
                menu = unit->factoryPresets();
                if (const auto entries = menuOf(menu); entries != openedMenu && entries != renamedMenu)
                    mixed.push_back(entries);
                unit->setCurrentPreset(unlisted);
                unit->conductor()->selectPreset("a preset deleted since");
            }
            // Then a preset from the menu, or by the uid of one listed.
            const auto& named = list[std::size_t(turn) % list.size()];
            if (turn % 2 == 0 && !menu.empty()) unit->setCurrentPreset(menu[std::size_t(turn) % menu.size()]);
            else unit->conductor()->selectPreset(named["uid"].get<std::string>());
        }
        hostDone = true;
    });
    // The interface's thread only publishes meanwhile: a drain of its queue would run what the host's picks post to
    // it for as long as the host picks, and the list would stand still.
    for (long round = 0; !hostDone.load(); ++round) {
        presets->setPresets(round % 2 ? renamed : opened);
        published.fetch_add(1);
    }
    host.join();
    drain();

    EXPECT_EQ(menus, std::size_t(kTurns * kReadsPerTurn));
    EXPECT_TRUE(mixed.empty()) << mixed.size() << " menus were neither list whole; the first holds "
                               << mixed.front().size() << " presets, the first named \""
                               << (mixed.front().empty() ? "" : mixed.front().front().second) << "\"";
}

// A state saved with no preset restored while the presets screen is open: the screen shows none, as the display does.
TEST_F(HostPresetsOnScreenTests, AStateRestoredWithNoPresetShowsNoneOnTheOpenScreen) {
    open(factoryList());
    expectShown(firstFactoryPreset());
    ASSERT_TRUE(table().indexPathForSelectedRow());
    auto state = unit->fullState();
    state.erase("presetUID");
    unit->setFullState(state);
    advance(1);
    drain();
    EXPECT_EQ(container->displayLabel()->text(), ParentController::noPresetTitle);
    EXPECT_FALSE(table().indexPathForSelectedRow());
    EXPECT_EQ(description().text(), "");
    EXPECT_EQ(description().placeholder(), PresetsController::noDescriptionText);
}

}  // namespace
