// The presets panel's list: stepping, taps, the list file and its invariants, the factory merge, the current row,
// the meters, and saves that fail or are read while they run.
#include <gtest/gtest.h>

#include "FileLock.h"
#include "PresetsListLock.h"
#include "PresetsScreenFixture.h"
#include "Timer.h"
#include "UIDocumentPickerViewController.h"
#include "UILabel.h"
#include "UIStoryboard.h"
#include "UserPresetBundle.h"
#include "VUMeter.h"
#include "WaitFor.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>

namespace {

// A presets panel whose synth's amplitude the test sets.
class LevelPresetsController : public PresetsController {
public:
    static inline double level = 0;

protected:
    double currentAmplitude() const override { return level; }
};

class PresetsControllerTests : public PresetsScreenFixture {
protected:
    int loadsAnnounced() const { return loads; }
    void countLoads() {
        LocalNotificationCenter::shared()->center().addObserver(this, LocalNotificationCenter::presetLoaded(), nullptr,
                                                               [this](const Notification&) { ++loads; });
    }
    void TearDown() override {
        LocalNotificationCenter::shared()->center().removeObserver(this);
        PresetsScreenFixture::TearDown();
    }
    int loads = 0;
};

TEST_F(PresetsControllerTests, NextAndPreviousWrapAtBothEndsAndStartFromTheEndsWithoutACurrentPreset) {
    show({"A", "B", "C"});
    struct Case {
        std::string current;  // "" none
        bool next;
        std::string loaded;
    };
    for (const Case& c : {Case{"", true, "A"}, Case{"", false, "C"}, Case{"C", true, "A"}, Case{"A", false, "C"},
                          Case{"A", true, "B"}, Case{"C", false, "B"}}) {
        conductor->setCurrentPreset(c.current.empty() ? nullptr : named(c.current));
        c.next ? screen->nextPreset() : screen->previousPreset();
        EXPECT_EQ(currentName(), c.loaded) << "from '" << c.current << "' " << (c.next ? "next" : "previous");
    }
    presets->setSortedPresets({});
    conductor->setCurrentPreset(nullptr);
    screen->nextPreset();
    screen->previousPreset();
    EXPECT_EQ(conductor->currentPreset(), nullptr);
}

TEST_F(PresetsControllerTests, ATapLoadsItsRowButNotTheCurrentOneAgain) {
    show({"A", "B", "C"});
    countLoads();
    table().delegate()->didSelectRow(table(), IndexPath(1, 0));
    EXPECT_EQ(currentName(), "B");
    EXPECT_EQ(loadsAnnounced(), 1);
    table().delegate()->didSelectRow(table(), IndexPath(1, 0));
    EXPECT_EQ(loadsAnnounced(), 1);
}

TEST_F(PresetsControllerTests, EverySaveNumbersTheListInOrderAndTrimsNamesInBothFiles) {
    show({" Deep ", "Wide\n", "\tRound"});
    named(" Deep ")->setPosition(7);
    named("Wide\n")->setPosition(2);
    named("\tRound")->setPosition(2);  // equal positions keep their list order
    screen->savePresetsList();
    const std::vector<std::string> expected{"Wide", "Round", "Deep"};
    EXPECT_EQ(names(), expected);
    for (const auto& where : {AppGroup::sharedContainer(), PersistenceDirectory::documents()}) {
        EXPECT_EQ(storedNames(where), expected);
        const auto stored = storedList(where);
        for (std::size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i]["position"], i);
    }
    for (std::size_t i = 0; i < presets->sortedPresets().size(); ++i) {
        EXPECT_EQ(presets->sortedPresets()[i]->position(), std::int64_t(i));
        EXPECT_EQ(presets->sortedPresets()[i], presets->presets()[i]);  // read back: one set of objects
    }
}

TEST_F(PresetsControllerTests, TheFactoryMergeAddsOnlyUnlistedNamesOnceAndKeepsUserPresets) {
    show({"Mine", "Deep"});
    named("Mine")->setIsUser(true);
    named("Mine")->setInfoText("my own");
    auto factory = nlohmann::json::array();
    for (const auto& [name, position] : std::vector<std::pair<std::string, int>>{{"Deep", 0}, {"Mine", 1}, {"Round", 2}, {"Wide", 3}}) {
        auto preset = SubhowlPreset::make(name);
        preset->setPosition(position);
        factory.push_back(preset->encode());
    }
    const auto resources = home / "resources";
    std::filesystem::create_directories(resources);
    std::ofstream(resources / "subSubhowl.json") << factory.dump();
    Bundle::setMain(std::make_shared<Bundle>(resources, nlohmann::json::object()));

    screen->mergeResourcePresets({"missing", "subSubhowl"});
    auto merged = names();
    std::sort(merged.begin() + 2, merged.end());
    EXPECT_EQ(merged, (std::vector<std::string>{"Mine", "Deep", "Round", "Wide"}));
    EXPECT_EQ(named("Mine")->infoText(), "my own");
    EXPECT_TRUE(named("Mine")->isUser());
    EXPECT_EQ(storedNames().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(presets->sortedPresets()[i]->position(), std::int64_t(i));

    screen->mergeResourcePresets({"subSubhowl"});
    EXPECT_EQ(names().size(), 4u);
}

TEST_F(PresetsControllerTests, TheCurrentRowIsSelectedAndCentredOrTheTableGoesToTheTop) {
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i) many.push_back("Preset " + std::to_string(i));
    show(many);
    load("Preset 25");
    drain();
    ASSERT_TRUE(table().indexPathForSelectedRow());
    EXPECT_EQ(table().indexPathForSelectedRow()->row, 25);
    const auto row = table().rectForRow(IndexPath(25, 0));
    EXPECT_NEAR(row.midY() - table().contentOffset().y, table().bounds().height() / 2, 1);
    picture("presets_current");

    conductor->setCurrentPreset(SubhowlPreset::make("Not listed"));
    screen->selectCurrentPresetRow();
    drain();
    EXPECT_EQ(table().contentOffset().y, 0);
}

TEST_F(PresetsControllerTests, TheMetersShowTheCubeRootOfTheAmplitude) {
    UIStoryboard::registerScene("PresetsPanel", "PresetsController", [] {
        auto panel = std::make_shared<LevelPresetsController>();
        panel->setViewBuilder([](UIViewController& c) { return PresetsPanelScene::build(static_cast<PresetsController&>(c)); });
        return std::static_pointer_cast<UIViewController>(panel);
    }, true);
    LevelPresetsController::level = 0.125;
    show({"A"});
    EXPECT_FLOAT_EQ(screen->outlets().vuMeterLeft.lock()->value(), 0.5f);
    EXPECT_FLOAT_EQ(screen->outlets().vuMeterRight.lock()->value(), 0.5f);
    LevelPresetsController::level = 1;
    advance(PresetsController::meterInterval);
    EXPECT_FLOAT_EQ(screen->outlets().vuMeterLeft.lock()->value(), 1.0f);
    // Starting again replaces the running timer.
    const auto first = screen->animationTimer();
    screen->startVUMeterTimer();
    EXPECT_FALSE(first->isValid());
    EXPECT_TRUE(screen->animationTimer()->isValid());
}

// A change that cannot be written (a read-only folder, a full disk) is told with the system's reason, and the
// screen then shows what is stored: the list as the file holds it, the current preset as stored or none. A preset
// saved under a new name that could not be written leaves the one that played before current. Both files stay whole
// as they were.
TEST_F(PresetsControllerTests, AChangeThatCannotBeWrittenIsToldAndTheScreenShowsWhatIsStored) {
    const auto imported = file("imported.json", SubhowlPreset::make("Imported")->encodedText());
    const struct Case {
        const char* change;
        int error;
        std::function<void()> make;
        std::string display;  // the display afterwards: the current preset as stored, or none
    } cases[] = {
        {"save under a new name", EROFS,
         [&] {
             set(BaseParameter::cutoff, 0.3f);
             screen->savePreset("Fresh", false);
         },
         "* B"},
        {"save under a listed name", ENOSPC,
         [&] {
             set(BaseParameter::cutoff, 0.3f);
             screen->savePreset("C", false);
         },
         "* B"},
        {"rename", EROFS, [&] { screen->savePreset("Renamed", true); }, "B"},
        {"delete", ENOSPC,
         [&] {
             table().layoutIfNeeded();
             table().dataSource()->commit(table(), UITableViewCell::EditingStyle::remove, IndexPath(1, 0));
         },
         "B"},
        {"import", EROFS,
         [&] {
             auto picker = std::make_shared<UIDocumentPickerViewController>(
                 std::vector<std::string>{}, UIDocumentPickerViewController::Mode::importMode);
             screen->documentPickerDidPick(*picker, {imported});
         },
         ParentController::noPresetTitle},
        {"new preset", ENOSPC, [&] { screen->newPresetPressed(); }, ParentController::noPresetTitle},
    };
    const auto shared = AppGroup::sharedContainer(), copy = PersistenceDirectory::documents();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        for (const auto& place : {shared, copy})
            if (FilePersistence::exists(PresetsList::fileName, place)) FilePersistence::remove(PresetsList::fileName, place);
        presets = std::make_shared<PresetsList>(nullptr);
        show({"A", "B", "C"});
        load("B");
        ASSERT_TRUE(screen->savePresetsList());
        drain();
        const auto before = FilePersistence::retrieveData(PresetsList::fileName, shared);
        auto alert = alertAfterFailedWrites(PresetsList::fileName, c.error, c.make);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->alertTitle(), PresetsController::saveFailedTitle);
        EXPECT_NE(alert->message()->find(std::strerror(c.error)), std::string::npos) << *alert->message();
        EXPECT_EQ(PresetsList::encode(presets->sortedPresets()), storedList());
        EXPECT_EQ(table().numberOfRows(0), 3);
        EXPECT_EQ(container->displayLabel()->text(), c.display);
        const auto current = conductor->currentPreset();
        EXPECT_EQ(description().text(), current ? current->infoText() : "");
        EXPECT_EQ(description().placeholder(), current ? "" : PresetsController::noDescriptionText);
        EXPECT_EQ(table().indexPathForSelectedRow(), current ? std::optional(IndexPath(1, 0)) : std::nullopt);
        EXPECT_EQ(FilePersistence::retrieveData(PresetsList::fileName, shared), before);
        EXPECT_EQ(FilePersistence::retrieveData(PresetsList::fileName, copy), before);
        for (const auto& entry : std::filesystem::directory_iterator(shared.url().fileSystemPath()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".subSubhowl")) << entry.path();

        alert->performAction("OK");
        FilePersistence::setBeforeRenameForTesting(nullptr);
        drain();
        conductor->audioQueue()->sync([] {});
        window.reset();
        container.reset();
    }
}

// The list is saved, but the presets it offers to plug-in hosts cannot be written (the user's LV2 folder is not a
// folder): the window that saved is told so, once, as a failing folder fails alike every time.
TEST_F(PresetsControllerTests, APresetBundleThatCannotBeWrittenIsToldOnceInTheWindowThatSaved) {
    show({"A", "B"});
    std::filesystem::create_directories(home / "home");
    std::ofstream(home / "home/.lv2") << "not a folder";
    const UserPresetBundle offered(presets);
    ASSERT_TRUE(screen->savePresetsList());
    drain();
    auto alert = alertOnTop();
    ASSERT_NE(alert, nullptr) << "not told";
    EXPECT_EQ(alert->alertTitle(), PresetsController::notOfferedToHostsTitle);
    EXPECT_NE(alert->message()->find(".lv2"), std::string::npos) << *alert->message();
    alert->performAction("OK");
    drain();
    ASSERT_TRUE(screen->savePresetsList());
    drain();
    EXPECT_EQ(alertOnTop(), nullptr) << "told again";
}

// Another program holds the list's lock (saving a long list, or stopped while it saves). The window never waits for
// it: the change shows at once, kept, and nothing is written meanwhile. Once the other program has held it past the
// wait, the window says the change is not saved yet; once it lets go, the list writes the change with no further
// change to carry it, and the alert says so in place of what it said; a change still kept is on disk when the
// window closes.
TEST_F(PresetsControllerTests, AChangeThatFindsTheListHeldElsewhereIsKeptToldAndWrittenByTheListsThreadOnceItIsLetGo) {
    show({"A", "B", "C"});
    load("B");
    ASSERT_TRUE(screen->savePresetsList());
    struct Patience {
        explicit Patience(double seconds) { PresetsListLock::setSavePatienceForTesting(seconds); }
        ~Patience() { PresetsListLock::setSavePatienceForTesting(std::nullopt); }
    };
    const auto lockFile = PresetsListLock::lockFile(AppGroup::sharedContainer().url().fileSystemPath());
    // Written once the lock is free, the main queue running as the window's loop runs it.
    const auto writtenAs = [&](const std::vector<std::string>& expected) {
        return waitFor([&] {
            drain();
            return storedNames() == expected;
        });
    };
    {
        // A window that waited for the lock as long as it is held would not come back before the test times out.
        const Patience forAnHour(3600);
        auto other = std::make_unique<FileLock>(lockFile, 0);
        ASSERT_TRUE(other->isLocked());
        const auto before = storedList();
        screen->savePreset("Renamed", true);
        drain();
        EXPECT_EQ(alertOnTop(), nullptr) << "told before the wait was over";
        EXPECT_EQ(storedList(), before) << "written while another program held the list";
        EXPECT_EQ(names(), (std::vector<std::string>{"A", "Renamed", "C"})) << "the change not kept";
        EXPECT_EQ(container->displayLabel()->text(), "Renamed");
        EXPECT_TRUE(presets->hasUnsavedChange());
        other.reset();
        EXPECT_TRUE(writtenAs({"A", "Renamed", "C"})) << "not written once the lock was let go";
        EXPECT_FALSE(presets->hasUnsavedChange());
    }

    const Patience briefly(0.05);
    auto other = std::make_unique<FileLock>(lockFile, 0);
    screen->savePreset("Renamed again", true);
    std::shared_ptr<UIAlertController> alert;
    ASSERT_TRUE(waitFor([&] {
        drain();
        return (alert = alertOnTop()) != nullptr;
    })) << "not told";
    EXPECT_EQ(alert->alertTitle(), PresetsController::notSavedYetTitle);
    EXPECT_NE(alert->message()->find("Another program held the preset list"), std::string::npos) << *alert->message();
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A", "Renamed", "C"}));
    other.reset();
    EXPECT_TRUE(writtenAs({"A", "Renamed again", "C"}));
    EXPECT_EQ(alert->presentingViewController(), nullptr) << "\"not saved yet\" still said once the change was written";
    const auto saved = alertOnTop();
    ASSERT_NE(saved, nullptr) << "not told that the change is saved";
    EXPECT_EQ(saved->alertTitle(), PresetsController::savedAtLastTitle);
    saved->performAction("OK");
    drain();

    other = std::make_unique<FileLock>(lockFile, 0);
    screen->savePreset("Renamed once more", true);
    ASSERT_TRUE(waitFor([&] {
        drain();
        return alertOnTop() != nullptr;
    })) << "not told";
    alertOnTop()->performAction("OK");
    drain();
    other.reset();
    window.reset();
    container.reset();
    screen.reset();
    EXPECT_TRUE(writtenAs({"A", "Renamed once more", "C"})) << "lost as the window closed";
    EXPECT_EQ(FilePersistence::retrieve(PresetsList::fileName, PersistenceDirectory::documents()), storedList());
}

// A lock file that cannot be opened (a read-only folder, a file made immutable) or locked is no other program's save:
// the change fails at once with the system's reason, as a file that cannot be written does, and the screen shows
// the list as stored.
TEST_F(PresetsControllerTests, ALockFileThatCannotBeOpenedFailsTheSaveWithTheSystemsReason) {
    struct Case {
        int error;
        const char* reason;
    };
    for (const Case& c : {Case{EROFS, "Read-only file system"}, Case{EPERM, "Operation not permitted"},
                          Case{EACCES, "Permission denied"}}) {
        SCOPED_TRACE(c.reason);
        show({"A", "B", "C"});
        load("B");
        ASSERT_TRUE(screen->savePresetsList());
        const auto before = storedList();
        FileLock::setOpenForTesting([&](const std::filesystem::path&) {
            errno = c.error;
            return -1;
        });
        testing::internal::CaptureStdout();  // "error saving"
        screen->savePreset("Renamed", true);
        drain();
        const auto printed = testing::internal::GetCapturedStdout();
        FileLock::setOpenForTesting(nullptr);
        EXPECT_NE(printed.find("error saving subSubhowl.json: "), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.reason), std::string::npos) << "printed without the reason: " << printed;
        auto alert = alertOnTop();
        ASSERT_NE(alert, nullptr) << "not told";
        EXPECT_EQ(alert->alertTitle(), PresetsController::saveFailedTitle);
        EXPECT_NE(alert->message()->find(c.reason), std::string::npos) << *alert->message();
        EXPECT_NE(alert->message()->find(PresetsList::lockFileName), std::string::npos) << *alert->message();
        EXPECT_EQ(alert->message()->find("Another program"), std::string::npos) << *alert->message();
        EXPECT_EQ(storedList(), before);
        EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"})) << "shown as saved";
        EXPECT_EQ(container->displayLabel()->text(), "B");
        EXPECT_FALSE(presets->hasUnsavedChange()) << "kept as if another program held the list";
        alert->performAction("OK");
        drain();
    }
}

TEST_F(PresetsControllerTests, AWriteInterruptedBeforeItsRenameLeavesThePreviousFileWhole) {
    show({"A", "B"});
    screen->savePresetsList();
    const auto before = FilePersistence::retrieveData(PresetsList::fileName, AppGroup::sharedContainer());
    bool interrupted = false;
    FilePersistence::setBeforeRenameForTesting([&](const std::filesystem::path& temporary) {
        interrupted = std::filesystem::file_size(temporary) > 0;
        throw std::runtime_error("power lost");
    });
    testing::internal::CaptureStdout();
    screen->newPresetPressed();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("error saving"), std::string::npos);
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(FilePersistence::retrieveData(PresetsList::fileName, AppGroup::sharedContainer()), before);
    EXPECT_EQ(PresetsList::encode(presets->sortedPresets()), storedList());
}

TEST_F(PresetsControllerTests, AReaderPollingWhileSavesRunOnAnotherThreadOnlyParsesWholeLists) {
    show({"A", "B"});
    screen->savePresetsList();
    const auto path = FilePersistence::url(PresetsList::fileName, AppGroup::sharedContainer()).fileSystemPath();
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, broken{0};
    std::thread reader([&] {
        while (!done.load()) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            const auto json = nlohmann::json::parse(bytes.str(), nullptr, false);
            if (json.is_discarded() || !json.is_array() || json.size() < 2) ++broken;
            ++reads;
        }
    });
    for (int i = 0; i < 40; ++i) screen->newPresetPressed();
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(broken.load(), 0);
    EXPECT_EQ(storedNames().size(), 42u);
}

}  // namespace
