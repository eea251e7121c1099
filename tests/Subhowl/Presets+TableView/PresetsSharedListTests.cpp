// Two processes keep one preset list: this one with its presets screen shown, the other running this test binary
// again. A save in either keeps what the other saved, a deletion stays deleted, and the screen follows the other's
// saves as they happen: its table and the arrows step through the list as stored. Two screens of one process (two
// plug-in instances in one host) show each other's changes too.
#include <gtest/gtest.h>

#include "../Screens/Panels/PresetsScreenFixture.h"
#include "PresetsListStore.h"
#include "UILabel.h"
#include "UIScreen.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* otherHomeVariable = "SX_PRESETS_SHARED_HOME";
constexpr const char* otherActionVariable = "SX_PRESETS_SHARED_ACTION";

class PresetsSharedListTests : public PresetsScreenFixture {
protected:
    // Runs the other process's test with the action; its output when it failed. That process runs its one test
    // whatever batch of tests this one runs in.
    std::string runOtherProcess(const std::string& action) {
        const std::string command = std::string("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX ") +
                                    otherHomeVariable + "='" + home.string() + "' " + otherActionVariable +
                                    "='" + action + "' '" + std::filesystem::read_symlink("/proc/self/exe").string() +
                                    "' --gtest_filter=PresetsSharedListTests.TheOtherProcessSaves > '" +
                                    (home / "other.log").string() + "' 2>&1";
        if (std::system(command.c_str()) == 0) return "";
        std::ifstream log(home / "other.log");
        std::ostringstream text;
        text << log.rdbuf();
        return "the other process failed:\n" + text.str();
    }
    bool listed(const std::string& name) const { return named(name) != nullptr; }
    bool stored(const std::string& name) const {
        const auto all = storedNames();
        return std::find(all.begin(), all.end(), name) != all.end();
    }
    // The rows a table shows, as their labels read.
    static std::vector<std::string> rowsShown(UITableView& table) {
        std::vector<std::string> shown;
        for (const auto& cell : table.visibleCells())
            if (auto row = std::dynamic_pointer_cast<PresetCell>(cell))
                shown.push_back(row->outlets().presetNameLabel.lock()->text());
        return shown;
    }
    // Runs the main queue until the screen has followed the file so far.
    bool followed(const std::function<bool()>& done) { return DispatchQueue::main().runUntil(done, 10); }
};

TEST_F(PresetsSharedListTests, SavesInTurnKeepBothListsWholeAndTheScreenFollows) {
    show({"A", "B"});
    load("B");
    ASSERT_TRUE(screen->savePresetsList());
    screen->savePreset("From A", false);  // a new preset, made current
    load("B");
    ASSERT_TRUE(stored("From A"));

    ASSERT_EQ(runOtherProcess("add From B"), "");
    EXPECT_TRUE(stored("From A"));
    ASSERT_TRUE(followed([&] { return listed("From B"); })) << "the screen never listed the other process's preset";
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "From A", "From B"}));
    EXPECT_EQ(table().numberOfRows(0), 4);
    drain();
    EXPECT_EQ(table().indexPathForSelectedRow(), IndexPath(1, 0));  // the current preset still selected
    // The arrows step through the list as followed.
    container->rightPresetPressed();
    container->rightPresetPressed();
    drain();
    EXPECT_EQ(currentName(), "From B");

    // A save here keeps the other's preset; a deletion there is not undone by the next save here.
    screen->toggleFavorite();
    EXPECT_TRUE(stored("From B"));
    EXPECT_EQ(storedList()[3]["isFavorite"], true);
    ASSERT_EQ(runOtherProcess("delete From A"), "");
    ASSERT_TRUE(followed([&] { return !listed("From A"); })) << "the screen kept listing the preset the other process deleted";
    EXPECT_EQ(table().numberOfRows(0), 3);
    screen->toggleFavorite();
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A", "B", "From B"}));
    EXPECT_EQ(storedList()[2]["isFavorite"], false);
}

// Two plug-in instances in one host share the process and its one preset list: a save, a rename and a delete
// made on either presets screen show on the other, although the file then holds what both lists hold already.
TEST_F(PresetsSharedListTests, TwoScreensOfOneProcessShowEachOthersChanges) {
    show({"A", "B", "C"});
    load("B");
    // The other instance's interface: its own conductor and screen beside this one, the process's list.
    auto otherConductor = Conductor::make();
    otherConductor->setPresetsList(presets);
    auto other = std::dynamic_pointer_cast<PresetsController>(
        UIStoryboard::make("PresetsPanel")->instantiateViewController("PresetsController"));
    ASSERT_NE(other, nullptr);
    other->setConductor(otherConductor);
    other->setPresetsList(presets);
    auto otherWindow = std::make_shared<UIWindow>(UIScreen::main().bounds());
    otherWindow->setRootViewController(other);
    otherWindow->setVisible(true);
    drain();
    auto& otherTable = *other->outlets().tableView.lock();
    using Rows = std::vector<std::string>;
    EXPECT_EQ(rowsShown(otherTable), (Rows{"0: A", "1: B", "2: C"}));

    screen->savePreset("Saved here", false);
    drain();
    EXPECT_EQ(rowsShown(otherTable), (Rows{"0: A", "1: B", "2: C", "3: Saved here"}));

    otherConductor->loadPreset(named("A"), false);
    other->savePreset("Renamed there", true);
    drain();
    EXPECT_EQ(rowsShown(table()), (Rows{"0: Renamed there", "1: B", "2: C", "3: Saved here"}));

    table().dataSource()->commit(table(), UITableViewCell::EditingStyle::remove, IndexPath(2, 0));
    drain();
    EXPECT_EQ(rowsShown(otherTable), (Rows{"0: Renamed there", "1: B", "2: Saved here"}));
    EXPECT_EQ(storedNames(), (Rows{"Renamed there", "B", "Saved here"}));

    otherWindow.reset();
    other.reset();
    otherConductor->audioQueue()->sync([] {});
}

// Another instance changes the list while this one's table is scrolled away from its selected row: the table stays
// where the user had it, the current preset's row still selected at its new place. When the other instance deletes
// the current preset, this one names it no more.
TEST_F(PresetsSharedListTests, TheTableKeepsItsPlaceAndSelectionWhenAnotherInstanceChangesTheList) {
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i) many.push_back("P" + std::to_string(i));
    show(many);
    ASSERT_TRUE(screen->savePresetsList());
    load("P25");
    drain();
    table().setContentOffset({0, 300}, false);
    const auto selectedBefore = table().indexPathForSelectedRow();
    ASSERT_EQ(selectedBefore, IndexPath(25, 0));

    // Elsewhere: a new preset first in the list.
    auto stored = storedList();
    stored.insert(stored.begin(), SubhowlPreset::make("From elsewhere")->encode());
    for (std::size_t i = 0; i < stored.size(); ++i) stored[i]["position"] = i;
    FilePersistence::save(stored, AppGroup::sharedContainer(), PresetsList::fileName);
    ASSERT_TRUE(followed([&] { return listed("From elsewhere"); })) << "the screen never listed the preset saved elsewhere";
    drain();
    EXPECT_EQ(table().contentOffset().y, 300);
    EXPECT_EQ(table().indexPathForSelectedRow(), IndexPath(26, 0));
    EXPECT_EQ(currentName(), "P25");
    EXPECT_EQ(container->displayLabel()->text(), "P25");
    picture("presets_followed");

    // Elsewhere: the current preset deleted.
    stored = storedList();
    stored.erase(stored.begin() + 26);
    FilePersistence::save(stored, AppGroup::sharedContainer(), PresetsList::fileName);
    ASSERT_TRUE(followed([&] { return !listed("P25"); })) << "the screen kept listing P25";
    drain();
    EXPECT_EQ(table().contentOffset().y, 300);
    EXPECT_FALSE(table().indexPathForSelectedRow());
    EXPECT_EQ(conductor->currentPreset(), nullptr);
    EXPECT_EQ(container->displayLabel()->text(), ParentController::noPresetTitle);
}

// The other process of the test above; skipped when run on its own. It reads the stored list as a fresh process
// does and changes it through its own presets screen.
TEST_F(PresetsSharedListTests, TheOtherProcessSaves) {
    const char* parentHome = std::getenv(otherHomeVariable);
    const char* action = std::getenv(otherActionVariable);
    if (!parentHome || !action) {
        GTEST_SKIP() << "runs as the other process of the shared-list test";
    }
    FileManager::defaultManager().setRootForTesting(std::filesystem::path(parentHome));
    presets = PresetsList::make(std::make_shared<PresetsListStore>(AppGroup::sharedContainer()));
    auto panel = std::dynamic_pointer_cast<PresetsController>(
        UIStoryboard::make("PresetsPanel")->instantiateViewController("PresetsController"));
    ASSERT_NE(panel, nullptr);
    panel->setPresetsList(presets);
    const std::string what = action;
    if (what.rfind("add ", 0) == 0) {
        auto preset = SubhowlPreset::make(what.substr(4));
        preset->setIsUser(true);
        panel->appendPreset(preset);
    } else if (what.rfind("delete ", 0) == 0) {
        PresetsList::Presets kept;
        for (const auto& preset : presets->sortedPresets())
            if (preset->name() != what.substr(7)) kept.push_back(preset);
        ASSERT_EQ(kept.size() + 1, presets->sortedPresets().size());
        presets->setSortedPresets(kept);
    }
    ASSERT_TRUE(panel->savePresetsList());
}

// Another instance deletes the current preset, and this instance's interface is then closed and opened again, as
// hosts do: the screens made anew show no preset, the notes their placeholder.
TEST_F(PresetsSharedListTests, AnInterfaceOpenedAgainAfterItsPresetWasDeletedElsewhereShowsThePlaceholder) {
    show({"A", "B", "C"});
    ASSERT_TRUE(screen->savePresetsList());
    load("C");
    auto stored = storedList();
    stored.erase(stored.begin() + 2);
    FilePersistence::save(stored, AppGroup::sharedContainer(), PresetsList::fileName);
    ASSERT_TRUE(followed([&] { return !listed("C"); })) << "the screen kept listing C";
    drain();
    ASSERT_EQ(conductor->currentPreset(), nullptr);

    launch();
    container->setConductor(conductor);
    screen = container->presetsController();
    screen->setPresetsList(presets);
    container->showChildView(ChildView::presetsView);
    drain();
    EXPECT_EQ(container->displayLabel()->text(), ParentController::noPresetTitle);
    EXPECT_EQ(description().text(), "");
    EXPECT_EQ(description().placeholder(), PresetsController::noDescriptionText);
}

}  // namespace
