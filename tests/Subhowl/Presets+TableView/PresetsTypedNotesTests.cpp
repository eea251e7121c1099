// Notes typed into the presets screen's description and not confirmed with Done: they belong to the preset they
// were typed for and reach its stored list by every way out a user takes, but Cancel.
#include <gtest/gtest.h>

#include "../Screens/Panels/PresetsScreenFixture.h"
#include "PresetSavePopOver.h"
#include "PresetUIButton.h"
#include "TopNavButton.h"
#include "UIButton.h"
#include "UIAlertController.h"
#include "UIDocumentPickerViewController.h"
#include "UILabel.h"
#include "UIScreen.h"

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

class PresetsTypedNotesTests : public PresetsScreenFixture {
protected:
    // The list A, B, C with A playing, and `text` typed at the end of A's notes, after a click in the box as a
    // user starts typing; the box's text.
    std::string typeIntoA(const std::string& text = " Warm and round.") {
        show({"A", "B", "C"});
        EXPECT_TRUE(screen->savePresetsList());
        load("A");
        tapOn(description(), {description().bounds().width() - 2, description().bounds().height() - 2});
        EXPECT_TRUE(description().isFirstResponder());
        window->insertText(text);
        return description().text();
    }
    void tapOn(UIView& view, CGPoint point) {
        window->tap(view.convert(point, nullptr));
        drain();
    }
    // At its middle.
    void tapOn(const std::shared_ptr<UIView>& view) {
        ASSERT_NE(view, nullptr);
        tapOn(*view, {view->bounds().midX(), view->bounds().midY()});
    }
    std::shared_ptr<PresetCell> row(int index) {
        table().layoutIfNeeded();
        return std::dynamic_pointer_cast<PresetCell>(table().cellForRow(IndexPath(index, 0)));
    }
    // The save pop-over as the display's Save opens it: its field has the keyboard.
    std::shared_ptr<PresetSavePopOver> openedPopOver() {
        drain();
        auto popOver = std::dynamic_pointer_cast<PresetSavePopOver>(screen->presentedViewController());
        EXPECT_NE(popOver, nullptr);
        if (popOver) {
            EXPECT_TRUE(popOver->outlets().nameTextField.lock()->isFirstResponder());
        }
        return popOver;
    }
    // Saves with the name typed over the proposed one (none: the proposed name), as a user does.
    void saveNamed(const std::shared_ptr<PresetSavePopOver>& popOver, const std::optional<std::string>& name) {
        if (!popOver) return;
        if (name) {
            window->selectAll();
            window->insertText(*name);
        }
        tapOn(popOver->outlets().saveButton.lock());
    }
    // The list A, B, C with none current: A was current and is deleted, and the box is empty, its placeholder
    // saying that no preset is current.
    void deleteCurrentA() {
        show({"A", "B", "C"});
        ASSERT_TRUE(screen->savePresetsList());
        load("A");
        table().dataSource()->commit(table(), UITableViewCell::EditingStyle::remove, IndexPath(0, 0));
        drain();
        ASSERT_EQ(conductor->currentPreset(), nullptr);
        ASSERT_EQ(description().text(), "");
        ASSERT_EQ(description().placeholder(), PresetsController::noDescriptionText);
    }
    // A click into the box, near its end, as a user starts typing.
    void clickIntoTheBox() {
        tapOn(description(), {description().bounds().width() - 2, description().bounds().height() - 2});
        ASSERT_TRUE(description().isFirstResponder());
    }
    // Types `text` into the empty box after a click near its end, as a user starts typing: the caret stands at
    // the start, the notice being no text to type after.
    void typeIntoTheEmptyBox(const std::string& text) {
        clickIntoTheBox();
        EXPECT_EQ(description().caretOffset(), 0u);
        window->insertText(text);
        EXPECT_EQ(description().text(), text);
    }
    // The display's Save, under that name.
    void saveAs(const std::string& name) {
        tapOn(container->saveButton());
        saveNamed(openedPopOver(), name);
        drain();
    }
    // The stored list's preset of that uid, or null.
    static nlohmann::json storedWithUid(const std::string& uid) {
        for (const auto& preset : storedList())
            if (preset["uid"] == uid) return preset;
        return nullptr;
    }
};

// Each way out of the typed notes but Cancel stores them into A, the preset they were typed for, in the stored
// list; some of them also carry them further.
TEST_F(PresetsTypedNotesTests, EveryWayOutButCancelStoresTheNotesIntoThePresetTheyWereTypedFor) {
    struct Path {
        const char* name;
        std::function<void()> takes;
        // What else the path must have done with the notes typed.
        std::function<void(const std::string& typed)> also = nullptr;
    };
    const Path paths[] = {
        {"Done", [this] { tapOn(screen->outlets().doneEditingButton.lock()); }},
        {"a click beside the box", [this] { tapOn(*screen->view(), {800, 340}); }},
        {"Escape", [this] { window->escape(); }},
        {"Save under its own name",
         [this] {
             tapOn(container->saveButton());
             saveNamed(openedPopOver(), std::nullopt);
         }},
        {"Save under another listed name",
         [this] {
             tapOn(container->saveButton());
             saveNamed(openedPopOver(), "C");
         },
         [this](const std::string&) { EXPECT_EQ(named("C")->infoText(), SubhowlPreset::defaultInfoText); }},
        {"Rename",
         [this] {
             tapOn(row(0)->outlets().renameButton.lock());
             saveNamed(openedPopOver(), "Renamed");
         },
         [this](const std::string&) { EXPECT_EQ(storedNames()[0], "Renamed"); }},
        {"the Save pop-over cancelled, then Done",
         [this] {
             tapOn(container->saveButton());
             const auto popOver = openedPopOver();
             ASSERT_NE(popOver, nullptr);
             tapOn(popOver->outlets().cancelButton.lock());
             EXPECT_TRUE(description().isFirstResponder()) << "the box takes the keyboard back";
             EXPECT_EQ(storedWithUid(named("A")->uid())["infoText"], SubhowlPreset::defaultInfoText);
             tapOn(screen->outlets().doneEditingButton.lock());
         }},
        {"deleting another row",
         [this] { table().dataSource()->commit(table(), UITableViewCell::EditingStyle::remove, IndexPath(2, 0)); },
         [this](const std::string&) { EXPECT_EQ(storedNames(), (std::vector<std::string>{"A", "B"})); }},
        {"moving a row", [this] { table().dataSource()->moveRow(table(), IndexPath(0, 0), IndexPath(2, 0)); }},
        {"favourite", [this] { screen->toggleFavorite(); }},
        {"Restore Factory Presets", [this] { container->resetPresets(); }},
        {"the Main panel", [this] { tapOn(container->mainButton()); }},
        {"the More panel", [this] { tapOn(container->moreButton()); }},
        {"the Samples panel", [this] { tapOn(container->sampleButton()); }},
        {"the About panel", [this] { tapOn(container->aboutButton()); }},
        {"the window closing", [this] { window->setVisible(false); }},
        {"tapping another row", [this] { tapOn(row(1)); }},
        {"the right arrow", [this] { container->rightPresetPressed(); }},
        {"the left arrow", [this] { container->leftPresetPressed(); }},
        {"New", [this] { tapOn(screen->outlets().newPresetButton.lock()); }},
        {"Import",
         [this] {
             const auto picked = file("Imported.subhowl.json", SubhowlPreset::make("Imported")->encodedText());
             tapOn(screen->outlets().importButton.lock());
             auto picker = std::dynamic_pointer_cast<UIDocumentPickerViewController>(screen->presentedViewController());
             ASSERT_NE(picker, nullptr);
             picker->dismiss(false);
             screen->documentPickerDidPick(*picker, {picked});
         },
         [this](const std::string&) { EXPECT_EQ(currentName(), "Imported"); }},
        {"Duplicate", [this] { tapOn(row(0)->outlets().duplicateButton.lock()); },
         [this](const std::string& typed) {
             EXPECT_EQ(currentName(), "A [copy]");
             EXPECT_EQ(named("A [copy]")->infoText(), typed) << "the copy has the notes as typed";
         }},
        {"Share", [this] { tapOn(row(0)->outlets().shareButton.lock()); },
         [this](const std::string& typed) {
             std::ifstream in(FileManager::defaultManager().cachesDirectory().fileSystemPath() / "temp/A.subhowl.json");
             std::stringstream shared;
             shared << in.rdbuf();
             const auto preset = nlohmann::json::parse(shared.str(), nullptr, false);
             ASSERT_TRUE(preset.is_object()) << "the shared file";
             EXPECT_EQ(preset["infoText"], typed);
         }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        const auto typed = typeIntoA();
        const auto uid = named("A")->uid();
        path.takes();
        drain();
        const auto stored = storedWithUid(uid);
        ASSERT_TRUE(stored.is_object());
        EXPECT_EQ(stored["infoText"], typed);
        EXPECT_EQ(stored["isUser"], true);
        if (path.also) path.also(typed);
        TearDown();
        SetUp();
    }
}

// Cancel drops what was typed; a text typed and erased again is no change; Save under a new name makes a preset of
// what the screen shows, the notes as typed, and leaves A as it was stored, as it leaves its sound.
TEST_F(PresetsTypedNotesTests, CancelDropsTheNotesAndSaveUnderANewNameTakesThemIntoTheNewPreset) {
    const auto storedA = [&] { return storedWithUid(named("A")->uid()); };
    typeIntoA();
    tapOn(screen->outlets().cancelEditingButton.lock());
    EXPECT_EQ(description().text(), SubhowlPreset::defaultInfoText);
    EXPECT_FALSE(description().isFirstResponder());
    screen->nextPreset();
    drain();
    EXPECT_EQ(named("A")->infoText(), SubhowlPreset::defaultInfoText);
    TearDown();
    SetUp();

    typeIntoA("x");
    window->deleteBackward();
    tapOn(screen->outlets().doneEditingButton.lock());
    container->rightPresetPressed();
    drain();
    EXPECT_FALSE(named("A")->isUser()) << "nothing typed, nothing changed";
    EXPECT_FALSE(storedA().is_object() && storedA()["isUser"] == true);
    TearDown();
    SetUp();

    const auto typed = typeIntoA();
    tapOn(container->saveButton());
    saveNamed(openedPopOver(), "Made from A");
    drain();
    ASSERT_NE(named("Made from A"), nullptr);
    EXPECT_EQ(named("Made from A")->infoText(), typed);
    EXPECT_EQ(currentName(), "Made from A");
    EXPECT_EQ(description().text(), typed);
    EXPECT_EQ(named("A")->infoText(), SubhowlPreset::defaultInfoText);
    EXPECT_FALSE(named("A")->isUser());
}

// Save under a new name from the display, on the main panel, makes a preset with the notes the presets screen
// would show for the preset playing, whether the screen was never opened since the start or was left while
// another preset loaded.
TEST_F(PresetsTypedNotesTests, SaveFromTheMainPanelTakesTheNotesThePresetsScreenWouldShow) {
    setList({"A", "B"});
    named("A")->setInfoText("Notes of A.");
    named("B")->setInfoText("Notes of B.");
    launchWithConductor();
    screen = container->presetsController();
    screen->setPresetsList(presets);
    ASSERT_TRUE(screen->savePresetsList());
    load("A");
    saveAs("Direct Save");
    ASSERT_NE(named("Direct Save"), nullptr);
    EXPECT_EQ(named("Direct Save")->infoText(), "Notes of A.");
    EXPECT_EQ(storedWithUid(named("Direct Save")->uid())["infoText"], "Notes of A.");

    tapOn(container->displayLabel());
    ASSERT_TRUE(container->isPresetsPanelVisible());
    tapOn(container->displayLabel());
    load("B");
    saveAs("Later Save");
    ASSERT_NE(named("Later Save"), nullptr);
    EXPECT_EQ(named("Later Save")->infoText(), "Notes of B.");
    EXPECT_EQ(named("A")->infoText(), "Notes of A.");
}

// Notes typed with no preset current (the current one deleted) have no preset to go into: whichever way the box
// is left, it keeps them, and the next Save takes them into the preset it makes, under a new name or, for a listed
// name, under a name apart, as typed: the notice that no preset is current is the empty box's placeholder, never
// part of the notes. Cancel empties the box again, which are no preset's notes.
TEST_F(PresetsTypedNotesTests, NotesTypedWithNoPresetCurrentGoWithTheNextSaveWhicheverWayTheBoxIsLeft) {
    struct Way {
        const char* name;
        std::function<void()> leave;
    };
    const Way ways[] = {
        {"Escape", [this] { window->escape(); }},
        {"Done", [this] { tapOn(screen->outlets().doneEditingButton.lock()); }},
        {"a click beside the box", [this] { tapOn(*screen->view(), {800, 340}); }},
    };
    struct Save {
        const char* typed;  // the name typed into the save pop-over
        const char* made;   // the preset it makes
    };
    for (const auto& save : {Save{"Mine", "Mine"}, Save{"B", "B 2"}})
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(way.name) + ", then Save as " + save.typed);
            deleteCurrentA();
            typeIntoTheEmptyBox("warm");
            way.leave();
            drain();
            EXPECT_FALSE(description().isFirstResponder());
            EXPECT_EQ(description().text(), "warm");
            saveAs(save.typed);
            if (std::string(save.typed) != save.made) toldUnder(PresetsController::savedAsNewTitle);
            const auto made = named(save.made);
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->infoText(), "warm");
            EXPECT_EQ(storedWithUid(made->uid())["infoText"], "warm");
            EXPECT_EQ(currentName(), save.made);
            EXPECT_EQ(description().text(), "warm");
            EXPECT_EQ(named("B")->infoText(), SubhowlPreset::defaultInfoText);
            TearDown();
            SetUp();
        }

    deleteCurrentA();
    typeIntoTheEmptyBox("warm");
    tapOn(screen->outlets().cancelEditingButton.lock());
    EXPECT_EQ(description().text(), "");
    EXPECT_EQ(description().placeholder(), PresetsController::noDescriptionText);
    saveAs("Mine");
    ASSERT_NE(named("Mine"), nullptr);
    EXPECT_EQ(named("Mine")->infoText(), SubhowlPreset::defaultInfoText);
}

// Notes typed with no preset current are not lost when a preset loads, by whatever way: the box keeps them, says
// so once, and stores them into no preset until a Save takes them into the one it saves, here under the proposed
// name of the preset loaded. Cancel drops them, and the box shows the notes of the preset playing.
TEST_F(PresetsTypedNotesTests, NotesTypedWithNoPresetCurrentStayInTheBoxWhenAPresetLoadsUntilTheNextSave) {
    struct Load {
        const char* name;
        std::function<void()> load;
        const char* loaded;
    };
    const Load loads[] = {
        {"tapping a row", [this] { tapOn(row(1)); }, "C"},
        {"the right arrow", [this] { container->rightPresetPressed(); }, "B"},
        {"the left arrow", [this] { container->leftPresetPressed(); }, "C"},
        {"New", [this] { tapOn(screen->outlets().newPresetButton.lock()); }, PresetsController::newPresetName},
        {"Import",
         [this] {
             const auto picked = file("Imported.subhowl.json", SubhowlPreset::make("Imported")->encodedText());
             tapOn(screen->outlets().importButton.lock());
             auto picker = std::dynamic_pointer_cast<UIDocumentPickerViewController>(screen->presentedViewController());
             ASSERT_NE(picker, nullptr);
             picker->dismiss(false);
             screen->documentPickerDidPick(*picker, {picked});
         },
         "Imported"},
        {"a load from elsewhere, as a host's pick", [this] { load("B"); }, "B"},
    };
    for (const Load& way : loads) {
        SCOPED_TRACE(way.name);
        deleteCurrentA();
        typeIntoTheEmptyBox("warm");
        window->escape();
        way.load();
        drain();
        ASSERT_EQ(currentName(), way.loaded);
        EXPECT_EQ(description().text(), "warm");
        const auto told = toldUnder(PresetsController::notesKeptTitle);
        EXPECT_NE(told.find("\u201c" + std::string(way.loaded) + "\u201d"), std::string::npos) << told;
        EXPECT_NE(named(way.loaded)->infoText(), "warm");

        container->rightPresetPressed();
        drain();
        EXPECT_EQ(description().text(), "warm");
        EXPECT_EQ(alertOnTop(), nullptr) << "said once";
        for (const auto& preset : storedList()) EXPECT_NE(preset["infoText"], "warm");

        const auto saved = currentName();
        saveAs(saved);
        EXPECT_EQ(named(saved)->infoText(), "warm");
        EXPECT_EQ(storedWithUid(named(saved)->uid())["infoText"], "warm");
        EXPECT_EQ(description().text(), "warm");
        container->rightPresetPressed();
        drain();
        EXPECT_EQ(description().text(), SubhowlPreset::defaultInfoText) << "taken: the box follows the presets again";
        EXPECT_EQ(alertOnTop(), nullptr);
        TearDown();
        SetUp();
    }

    deleteCurrentA();
    typeIntoTheEmptyBox("warm");
    window->escape();
    load("B");
    toldUnder(PresetsController::notesKeptTitle);
    clickIntoTheBox();
    tapOn(screen->outlets().cancelEditingButton.lock());
    EXPECT_EQ(description().text(), SubhowlPreset::defaultInfoText);
    saveAs("B");
    EXPECT_EQ(named("B")->infoText(), SubhowlPreset::defaultInfoText);
}

// A Save under a new name that cannot be written leaves what was typed in the box, still typed: for the preset it
// was typed for, which then takes it as another preset loads, or, with none current, for the next Save.
TEST_F(PresetsTypedNotesTests, ASaveUnderANewNameThatFailsLeavesTheTypedNotesInTheBox) {
    const auto saveFailing = [&](const std::string& name) {
        failWrites(PresetsList::fileName, ENOSPC);
        testing::internal::CaptureStdout();  // "error saving"
        saveAs(name);
        testing::internal::GetCapturedStdout();
        FilePersistence::setBeforeRenameForTesting(nullptr);
        EXPECT_NE(toldUnder(PresetsController::saveFailedTitle).find("No space left"), std::string::npos);
    };
    const auto typed = typeIntoA();
    saveFailing("Mine");
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(currentName(), "A");
    EXPECT_EQ(description().text(), typed);
    tapOn(row(1));
    EXPECT_EQ(currentName(), "B");
    EXPECT_EQ(storedWithUid(named("A")->uid())["infoText"], typed);
    TearDown();
    SetUp();

    deleteCurrentA();
    typeIntoTheEmptyBox("warm");
    window->escape();
    saveFailing("Mine");
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(description().text(), "warm");
    saveAs("Mine");
    ASSERT_NE(named("Mine"), nullptr);
    EXPECT_EQ(named("Mine")->infoText(), "warm");
}

// Another window deletes the preset whose notes are being typed: the box keeps them and the keyboard, says that
// their preset is gone, and the next Save takes them into the preset it makes, also after another preset loaded.
// The deleted preset comes back nowhere.
TEST_F(PresetsTypedNotesTests, NotesBeingTypedForAPresetDeletedElsewhereStayInTheBoxForTheNextSave) {
    show({"A", "B", "C"});
    ASSERT_TRUE(screen->savePresetsList());
    load("C");
    tapOn(description(), {description().bounds().width() - 2, description().bounds().height() - 2});
    window->insertText(" Mine.");
    auto typed = description().text();

    auto stored = storedList();
    stored.erase(stored.size() - 1);
    FilePersistence::save(stored, AppGroup::sharedContainer(), PresetsList::fileName);
    ASSERT_TRUE(DispatchQueue::main().runUntil([&] { return !named("C"); }, 10)) << "the list follows the file";
    drain();
    EXPECT_EQ(conductor->currentPreset(), nullptr);
    EXPECT_EQ(container->displayLabel()->text(), ParentController::noPresetTitle);
    EXPECT_EQ(description().text(), typed);
    EXPECT_TRUE(description().isFirstResponder()) << "the typing goes on";
    const auto told = toldUnder(PresetsController::notesPresetGoneTitle);
    EXPECT_NE(told.find("\u201cC\u201d was deleted"), std::string::npos) << told;

    window->insertText(" More.");
    typed += " More.";
    tapOn(screen->outlets().doneEditingButton.lock());
    EXPECT_EQ(description().text(), typed);
    tapOn(row(0));
    EXPECT_EQ(currentName(), "A");
    EXPECT_EQ(description().text(), typed) << "another preset loaded meanwhile";
    toldUnder(PresetsController::notesKeptTitle);
    saveAs("Kept");
    ASSERT_NE(named("Kept"), nullptr);
    EXPECT_EQ(named("Kept")->infoText(), typed);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A", "B", "Kept"}));
    EXPECT_EQ(alertOnTop(), nullptr);
}

// Another window (another process, or another instance in the same host) stores new notes for the preset shown:
// the box follows them while nothing is typed there, also after its own Save, which keeps them. Text typed there
// stays as typed, and the last notes stored win. A copy takes the notes the box shows.
TEST_F(PresetsTypedNotesTests, TheBoxFollowsAnotherWindowsNotesForItsPresetWhileNothingIsTypedThere) {
    show({"A", "B"});
    ASSERT_TRUE(screen->savePresetsList());
    load("A");
    const auto storeElsewhere = [&](const std::string& notes) {
        auto stored = storedList();
        stored[0]["infoText"] = notes;
        FilePersistence::save(stored, AppGroup::sharedContainer(), PresetsList::fileName);
        EXPECT_TRUE(DispatchQueue::main().runUntil([&] { return named("A")->infoText() == notes; }, 10))
            << "the list follows the file";
        drain();
    };
    storeElsewhere("Stored in window B.");
    EXPECT_EQ(description().text(), "Stored in window B.");
    tapOn(container->saveButton());
    saveNamed(openedPopOver(), std::nullopt);
    drain();
    EXPECT_EQ(storedList()[0]["infoText"], "Stored in window B.");
    EXPECT_EQ(description().text(), "Stored in window B.");

    tapOn(description(), {description().bounds().width() - 2, description().bounds().height() - 2});
    window->insertText(" Mine.");
    const auto typed = description().text();
    storeElsewhere("Stored in window B again.");
    EXPECT_EQ(description().text(), typed);
    tapOn(screen->outlets().doneEditingButton.lock());
    EXPECT_EQ(storedList()[0]["infoText"], typed);

    // What is copied is what the box shows.
    storeElsewhere("Stored in window B at last.");
    tapOn(row(0)->outlets().duplicateButton.lock());
    EXPECT_EQ(named("A [copy]")->infoText(), "Stored in window B at last.");
}

}  // namespace
