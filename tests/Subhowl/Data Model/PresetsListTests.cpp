#include "BaseParameter.h"
#include "Bundle.h"
#include "FileLock.h"
#include "FileManager.h"
#include "FilePersistence.h"
#include "GatedPresetsListStore.h"
#include "OSLog.h"
#include "PresetNames.h"
#include "PresetsList.h"
#include "PresetsListKeptChange.h"
#include "PresetsListLock.h"
#include "NotificationCenter.h"
#include "ProcessInspection.h"
#include "DispatchQueue.h"
#include "PresetsListReader.h"
#include "PresetsListStartup.h"
#include "PresetsListStore.h"
#include "UnusableFile.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string storedList = R"([{"name":"B","position":2},{"name":"A","position":1},{"name":"C","position":1}])";
const std::string factoryList = R"([{"name":"F0","position":0},{"name":"F1","position":1}])";
// A list whose presets keep their uids from one read to the next, as saved lists do.
const std::string keptStoredList =
    R"([{"uid":"UA","name":"A","position":0},{"uid":"UB","name":"B","position":1},{"uid":"UC","name":"C","position":2}])";

// A shared container and a resources bundle under a fresh temporary root.
class PresetsListFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("presets-list-" + std::to_string(std::random_device{}()));
        FileManager::defaultManager().setRootForTesting(root);
        container = PersistenceDirectory::sharedContainer("group.test.presets").url().fileSystemPath();
        fs::create_directories(root / "resources");
        store = std::make_shared<PresetsListStore>(PersistenceDirectory::sharedContainer("group.test.presets"),
                                                   std::make_shared<Bundle>(root / "resources"));
        copyFolder = PersistenceDirectory::documents().url().fileSystemPath();
        mirroredStore = std::make_shared<PresetsListStore>(PersistenceDirectory::sharedContainer("group.test.presets"),
                                                           std::make_shared<Bundle>(root / "resources"),
                                                           PersistenceDirectory::documents());
    }
    void TearDown() override {
        FileManager::defaultManager().setRootForTesting(std::nullopt);
        fs::remove_all(root);
    }

    void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    void writeStored(const std::string& text) { write(container / "subSubhowl.json", text); }
    void writeFactory(const std::string& text) { write(root / "resources" / "subSubhowl.json", text); }
    // Beside the lock file that readers and savers take.
    std::vector<std::string> containerFiles() {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(container))
            if (entry.path().filename() != PresetsList::lockFileName) files.push_back(entry.path().filename());
        std::sort(files.begin(), files.end());
        return files;
    }

    PersistenceDirectory shared() const { return PersistenceDirectory::sharedContainer("group.test.presets"); }
    PersistenceDirectory documents() const { return PersistenceDirectory::documents(); }
    std::vector<std::string> storedNames() const {
        std::vector<std::string> out;
        for (const auto& preset : FilePersistence::retrieve(PresetsList::fileName, shared())) out.push_back(preset["name"]);
        return out;
    }
    std::vector<fs::path> keptFiles() const { return PresetsListKeptChange::found(container); }

    fs::path root;
    fs::path container, copyFolder;
    std::shared_ptr<PresetsListStore> store;          // the shared container alone
    std::shared_ptr<PresetsListStore> mirroredStore;  // with the copy in the documents folder
};

}  // namespace

// The list starts from the stored file of the shared container, or from its copy in the documents folder when that
// one cannot be used (the damaged file kept aside, the usable one written back to both places), or from the factory
// list when neither can; only then is the start told, once.
TEST_F(PresetsListFiles, StartsFromTheStoredListOrItsCopyAndFromTheFactoryListOnlyWhenNeitherServes) {
    const std::string damaged = "[{\"name\":";
    struct Case {
        const char* what;
        std::optional<std::string> shared, copy, factory;  // none: no such file
        std::vector<std::string> expected;
        int keptShared, keptCopy;  // files kept aside in each place
        bool told;                 // the factory list stands in for an unusable stored list
    } cases[] = {
        {"no stored file", {}, {}, factoryList, {"F0", "F1"}, 0, 0, false},
        {"nothing at all", {}, {}, {}, {}, 0, 0, false},
        {"stored list", storedList, {}, factoryList, {"B", "A", "C"}, 0, 0, false},
        {"stored empty list", "[]", "[]", factoryList, {}, 0, 0, false},
        {"stored mixed array", R"([{"name":"A"},3,"x"])", {}, factoryList, {"A"}, 0, 0, false},
        {"shared damaged, copy whole", damaged, storedList, factoryList, {"B", "A", "C"}, 1, 0, false},
        {"shared an object, copy whole", R"({"name":"A"})", storedList, factoryList, {"B", "A", "C"}, 1, 0, false},
        {"shared missing, copy whole", {}, storedList, factoryList, {"B", "A", "C"}, 0, 0, false},
        {"copy damaged, shared whole", storedList, damaged, factoryList, {"B", "A", "C"}, 0, 1, false},
        {"copy empty, shared whole", storedList, "", factoryList, {"B", "A", "C"}, 0, 1, false},
        {"both damaged", "not json", "", factoryList, {"F0", "F1"}, 1, 1, true},
        {"shared damaged, no copy", R"({"name":"A"})", {}, factoryList, {"F0", "F1"}, 1, 0, true},
        {"bad stored and bad factory", "x", {}, std::string("{}"), {}, 1, 0, true},
    };
    auto kept = [](const fs::path& folder) {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            count += entry.path().filename().string().rfind("subSubhowl.json.bad-", 0) == 0;
        return count;
    };
    auto content = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& folder : {container, copyFolder, root / "resources"}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        if (c.shared) writeStored(*c.shared);
        if (c.copy) write(copyFolder / "subSubhowl.json", *c.copy);
        if (c.factory) writeFactory(*c.factory);
        OSLogCapture capture;
        auto list = PresetsList::make(mirroredStore);
        EXPECT_EQ(names(list->presets()), c.expected);
        EXPECT_EQ(kept(container), c.keptShared);
        EXPECT_EQ(kept(copyFolder), c.keptCopy);
        const auto entries = capture.entries();
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.type == OSLogType::error; }),
                  c.keptShared + c.keptCopy);  // an error for each file kept aside
        const bool restored = !c.told && c.expected == std::vector<std::string>{"B", "A", "C"};
        if (restored) {
            EXPECT_EQ(content(container / "subSubhowl.json"), storedList);
            if (c.copy) {
                EXPECT_EQ(content(copyFolder / "subSubhowl.json"), storedList);
            }
        }
        const auto told = list->takeUnusableFiles();
        EXPECT_EQ(told.has_value(), c.told);
        if (told) {
            EXPECT_EQ(int(told->size()), c.keptShared + c.keptCopy);
        }
        EXPECT_FALSE(list->takeUnusableFiles());  // told once
    }
}

// A stored list is mended at a start (the damaged file kept aside, the copy written back) under the savers' lock:
// while another process holds it past the wait, the start uses what it can read and writes nothing, and a later
// start mends the file.
TEST_F(PresetsListFiles, AStartMendsTheStoredListOnlyUnderItsLock) {
    writeStored("not json");
    write(copyFolder / "subSubhowl.json", storedList);
    auto content = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    {
        FileLock other(container / PresetsList::lockFileName, 0);
        ASSERT_TRUE(other.isLocked());
        OSLogCapture capture;
        const auto list = PresetsList::make(mirroredStore);
        EXPECT_EQ(names(list->presets()), (std::vector<std::string>{"B", "A", "C"}));
        EXPECT_EQ(containerFiles(), std::vector<std::string>{"subSubhowl.json"}) << "kept aside without the lock";
        EXPECT_EQ(content(container / "subSubhowl.json"), "not json") << "written without the lock";
    }
    OSLogCapture capture;
    PresetsList::make(mirroredStore);
    EXPECT_EQ(content(container / "subSubhowl.json"), storedList) << "not mended once the lock was free";
}

// As the app ends or a plug-in's last instance goes, a change kept for another program's lock gets a last attempt,
// which nothing on the main queue needs to run and which waits no longer than a window may, however long the save's
// patience: the change is written when the lock is free by then; when another program still holds it, the change is
// kept in a file of its own beside the list, and said on standard error with where. No thread waits afterwards.
TEST_F(PresetsListFiles, TheLastAttemptWritesAKeptChangeOrKeepsItInAFileAndNoThreadWaitsOn) {
    writeStored(keptStoredList);
    const auto renamed = [&](PresetsList& list, const std::string& name) {
        auto working = list.sortedPresets();
        working[0]->setName(name);
        return list.saveMerged(working, shared(), documents(), 0);
    };
    struct Case {
        const char* name;
        bool heldToTheEnd;
    };
    for (const Case& c : {Case{"let go before the end", false}, Case{"held to the end", true}}) {
        SCOPED_TRACE(c.name);
        const auto list = PresetsList::make(store);
        auto other = std::make_unique<FileLock>(container / PresetsList::lockFileName, 0);
        ASSERT_TRUE(other->isLocked());
        const auto before = storedNames();
        ASSERT_TRUE(renamed(*list, c.name).kept);
        EXPECT_EQ(storedNames(), before);
        if (!c.heldToTheEnd) other.reset();
        // A last attempt that waited as a save does would not come back before the check below gives up.
        PresetsListLock::setSavePatienceForTesting(3600);
        testing::internal::CaptureStderr();
        auto attempt = std::async(std::launch::async, [&] { return list->finishUnsavedChange(); });
        const bool cameBack = attempt.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        if (!cameBack) other.reset();
        const auto failure = attempt.get();
        const auto said = testing::internal::GetCapturedStderr();
        PresetsListLock::setSavePatienceForTesting(std::nullopt);
        EXPECT_TRUE(cameBack) << "the last attempt waited for the other program as long as a save may";
        EXPECT_FALSE(list->hasUnsavedChange());
        if (c.heldToTheEnd) {
            EXPECT_EQ(storedNames(), before);
            const auto kept = keptFiles();
            ASSERT_EQ(kept.size(), 1u) << "the change not kept in a file";
            EXPECT_NE(failure.find("Another program held the preset list"), std::string::npos) << failure;
            EXPECT_NE(failure.find(kept[0].string()), std::string::npos) << failure;
            EXPECT_NE(said.find("not saved yet"), std::string::npos) << said;
            EXPECT_NE(said.find(failure), std::string::npos) << said;
            fs::remove(kept[0]);
        } else {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(said.find("not saved"), std::string::npos) << said;
            EXPECT_EQ(storedNames().front(), c.name) << "the kept change lost at the end";
            EXPECT_TRUE(keptFiles().empty());
        }
        other.reset();
        EXPECT_EQ(ProcessInspection::threadsNamed("preset lock"), 0u) << "a thread waits on after the end";
        DispatchQueue::main().drain();
    }
}

// Changes kept in files by lists that ended while another program held the list (two apps, or an app and a host)
// are saved by the next list that can write it, as it starts, with nothing waiting on the starting thread: in the
// order they were kept, each merged into the list as it is by then, as a window's save is. A change of a preset
// deleted after it was kept is not applied (the deletion stands) and is named; what was saved is told once.
TEST_F(PresetsListFiles, ChangesKeptInFilesAreSavedInOrderByTheNextListOnItsLockThreadAndToldOnce) {
    writeStored(keptStoredList);
    const auto keptBy = [&](const std::function<void(PresetsList::Presets&)>& change) {
        const auto list = PresetsList::make(store);
        auto working = list->sortedPresets();
        change(working);
        EXPECT_TRUE(list->saveMerged(working, shared(), documents(), 0).kept);
        EXPECT_NE(list->finishUnsavedChange(), "");
    };
    const auto named = [](PresetsList::Presets& presets, const std::string& name) {
        for (const auto& preset : presets)
            if (preset->name() == name) return preset;
        throw std::runtime_error("no preset " + name);
    };
    auto other = std::make_unique<FileLock>(container / PresetsList::lockFileName, 0);
    ASSERT_TRUE(other->isLocked());
    testing::internal::CaptureStderr();
    {
        OSLogCapture capture;
        keptBy([&](auto& presets) {
            named(presets, "B")->setName("B first");
            named(presets, "C")->setName("C renamed");
        });
        keptBy([&](auto& presets) { named(presets, "B")->setName("B second"); });
        keptBy([&](auto& presets) {
            presets.push_back(SubhowlPreset::make("Added"));
            named(presets, "A")->setInfoText("notes for a preset deleted meanwhile");
        });
        const auto entries = capture.entries();
        EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [](const auto& e) { return e.type == OSLogType::error; }))
            << "an expected wait for the lock logged as an error";
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& e) {
            return e.type == OSLogType::info && e.text.starts_with("Another program is saving the preset list");
        }));
    }
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(keptFiles().size(), 3u);
    // The other program deletes A while it holds the list.
    writeStored(R"([{"uid":"UB","name":"B","position":0},{"uid":"UC","name":"C","position":1}])");

    int told = 0;
    const auto observer = NotificationCenter::defaultCenter().addObserver(
        PresetsList::keptChangesSaved(), nullptr, [&](const Notification&) { ++told; });
    const auto next = PresetsList::make(store);
    next->saveKeptChanges();  // while the other program still holds the list: nothing waits here
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"B", "C"}));
    EXPECT_FALSE(next->hasUnsavedChange()) << "taken for a change made here";
    other.reset();
    EXPECT_TRUE(DispatchQueue::main().runUntil([&] { return keptFiles().empty(); }, 10)) << "never saved";
    NotificationCenter::defaultCenter().removeObserver(observer);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"B second", "C renamed", "Added"}));
    EXPECT_EQ(names(next->presets()), storedNames()) << "the list does not show what it saved";
    EXPECT_EQ(told, 1);
    const auto saved = next->takeKeptChangesSaved();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->saved, 3u);
    EXPECT_EQ(saved->notApplied, std::vector<std::string>{"A"});
    EXPECT_FALSE(next->takeKeptChangesSaved()) << "told twice";
    EXPECT_EQ(ProcessInspection::threadsNamed("preset lock"), 0u);
}

// A change kept for another program's lock whose later save fails for another reason (the lock file made
// immutable, a full disk) is not dropped while no window is there to say so: it is kept in a file with the
// system's reason in the log, and saved by the next save that can write the list.
TEST_F(PresetsListFiles, AKeptChangeWhoseLaterSaveOnTheLockThreadFailsIsKeptInAFileWithTheReasonLogged) {
    writeStored(keptStoredList);
    const auto list = PresetsList::make(store);
    auto other = std::make_unique<FileLock>(container / PresetsList::lockFileName, 0);
    auto working = list->sortedPresets();
    working[1]->setName("Renamed");
    ASSERT_TRUE(list->saveMerged(working, shared(), documents(), 0).kept);
    std::optional<PresetsList::SaveOutcome> tried;
    const auto observer = NotificationCenter::defaultCenter().addObserver(
        PresetsList::unsavedChangeTried(), list.get(), [&](const Notification& notice) {
            tried = *notice.value<PresetsList::SaveOutcome>("outcome");
        });
    FileLock::setOpenForTesting([](const fs::path&) {
        errno = EPERM;
        return -1;
    });
    OSLogCapture capture;
    other.reset();
    const bool done = DispatchQueue::main().runUntil([&] { return tried.has_value(); }, 10);
    FileLock::setOpenForTesting(nullptr);
    NotificationCenter::defaultCenter().removeObserver(observer);
    ASSERT_TRUE(done) << "never tried again";
    EXPECT_FALSE(tried->stored);
    EXPECT_EQ(names(list->sortedPresets()), (std::vector<std::string>{"A", "B", "C"})) << "shown as saved";
    const auto kept = keptFiles();
    ASSERT_EQ(kept.size(), 1u) << "the change dropped";
    EXPECT_EQ(tried->keptIn, kept[0]);
    const auto entries = capture.entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& e) {
        return e.type == OSLogType::error && e.text.find("Operation not permitted") != std::string::npos;
    })) << "the reason not logged";

    // A save that cannot write the list (a full disk) leaves the kept change where it is, and tells no one it is
    // saved; once the list can be written, the next save of it writes the kept change with its own.
    FilePersistence::setBeforeRenameForTesting([](const fs::path& temporary) {
        if (temporary.filename().string().starts_with("." + std::string(PresetsList::fileName) + "."))
            throw std::system_error(ENOSPC, std::generic_category());
    });
    EXPECT_FALSE(list->saveMerged(list->sortedPresets(), shared(), documents(), 0).stored);
    FilePersistence::setBeforeRenameForTesting(nullptr);
    EXPECT_EQ(keptFiles(), kept);
    EXPECT_FALSE(list->takeKeptChangesSaved()) << "told as saved when it was not";
    auto again = list->sortedPresets();
    again[2]->setName("C too");
    ASSERT_TRUE(list->saveMerged(again, shared(), documents(), 0).stored);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A", "Renamed", "C too"}));
    EXPECT_TRUE(keptFiles().empty());
}

// Keepers writing their changes at once (threads here, processes as well) each write a file of their own, whole.
TEST_F(PresetsListFiles, KeepersOnThreadsWritingAtOnceEachWriteAWholeFileOfTheirOwn) {
    const auto presets = SubhowlPreset::presetsFromArray(nlohmann::json::parse(keptStoredList));
    const auto base = PresetsListImage::of(presets);
    std::vector<std::thread> keepers;
    for (int i = 0; i < 4; ++i)
        keepers.emplace_back([&] {
            for (int n = 0; n < 25; ++n) PresetsListKeptChange::keep(container, base, presets);
        });
    for (auto& keeper : keepers) keeper.join();
    const auto kept = keptFiles();
    EXPECT_EQ(kept.size(), 100u);
    const auto parse = [](const std::string& bytes) { return PresetsListReader::read(bytes); };
    for (const auto& file : kept) {
        const auto read = PresetsListKeptChange::read(file, parse);
        ASSERT_TRUE(read) << file;
        std::vector<std::string> none;
        EXPECT_EQ(names(read->applyTo(presets, none)), (std::vector<std::string>{"A", "B", "C"}));
    }
    EXPECT_EQ(containerFiles().size(), 100u) << "a temporary file left behind";
}

// A start reads the factory list once, whether a stored list serves (whose factory presets the user never changed
// follow it) or not (it is the list then): never a second time for the same start.
TEST_F(PresetsListFiles, ReadsTheFactoryListOnceAtAStart) {
    // The standard store, counting what it reads of the factory list.
    struct CountingStore : PresetsListStore {
        using PresetsListStore::PresetsListStore;
        std::optional<std::string> factoryResource() const override {
            ++factoryReads;
            return PresetsListStore::factoryResource();
        }
        mutable int factoryReads = 0;
    };
    const struct {
        const char* what;
        std::optional<std::string> shared, copy;  // none: no such file
    } cases[] = {{"stored list", storedList, {}},
                 {"stored empty list", "[]", {}},
                 {"shared damaged, copy whole", "[{\"name\":", storedList},
                 {"no stored file", {}, {}},
                 {"shared damaged, no copy", "[{\"name\":", {}}};
    writeFactory(factoryList);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& folder : {container, copyFolder}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        if (c.shared) writeStored(*c.shared);
        if (c.copy) write(copyFolder / "subSubhowl.json", *c.copy);
        auto counting = std::make_shared<CountingStore>(PersistenceDirectory::sharedContainer("group.test.presets"),
                                                        std::make_shared<Bundle>(root / "resources"),
                                                        PersistenceDirectory::documents());
        OSLogCapture capture;
        PresetsList::make(counting);
        EXPECT_EQ(counting->factoryReads, 1);
    }
}

// The process's list is read on a thread of its own: it is returned while its file is still being read, and what a
// member answers meanwhile, on any thread, is the list as a start reads it. The thread ends with its reading.
TEST_F(PresetsListFiles, ReadOnAThreadOfItsOwnItAnswersAsAListReadAtOnce) {
    writeStored(R"([{"uid":"B","name":"B","position":2},{"uid":"A","name":"A","position":1},{"uid":"C","name":"C"}])");
    writeFactory(factoryList);
    const auto atOnce = PresetsList::make(store);
    const auto gated = std::make_shared<GatedPresetsListStore>(
        PersistenceDirectory::sharedContainer("group.test.presets"), std::make_shared<Bundle>(root / "resources"));
    const auto list = PresetsList::startReading(gated);
    EXPECT_FALSE(gated->waitedOut()) << "the list was read before it was returned";
    EXPECT_FALSE(list->isRead());
    auto asked = std::async(std::launch::async, [&] { return names(list->presets()); });
    // Still being read: whatever the asking thread was told would be told before the list.
    EXPECT_EQ(asked.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "answered before the list was read";
    gated->open();
    EXPECT_EQ(asked.get(), names(atOnce->presets()));
    EXPECT_TRUE(list->isRead());
    EXPECT_EQ(names(list->sortedPresets()), names(atOnce->sortedPresets()));
    EXPECT_EQ(list->storedImage(), atOnce->storedImage());
    EXPECT_TRUE(waitFor([] { return ProcessInspection::threadsNamed("preset list") == 0; }))
        << "the reading thread outlived its reading";
}

// Changes kept in files go onto the list as it was read: asked for while the list is still being read on its own
// thread (a host's first instance), they are saved once the reading is over, beside every preset it holds.
TEST_F(PresetsListFiles, ChangesKeptInFilesAskedForWhileTheListIsStillReadAreSavedBesideEveryPresetItHolds) {
    writeStored(keptStoredList);
    writeFactory(factoryList);
    {
        FileLock other(container / PresetsList::lockFileName, 0);
        ASSERT_TRUE(other.isLocked());
        const auto list = PresetsList::make(store);
        auto working = list->sortedPresets();
        working[1]->setName("B renamed");
        testing::internal::CaptureStderr();
        EXPECT_TRUE(list->saveMerged(working, shared(), documents(), 0).kept);
        EXPECT_NE(list->finishUnsavedChange(), "");
        testing::internal::GetCapturedStderr();
    }
    ASSERT_EQ(keptFiles().size(), 1u);
    const auto gated = std::make_shared<GatedPresetsListStore>(
        PersistenceDirectory::sharedContainer("group.test.presets"), std::make_shared<Bundle>(root / "resources"));
    const auto next = PresetsList::startReading(gated);
    next->saveKeptChanges();  // the list is free, and not read yet
    DispatchQueue::main().runUntil([] { return false; }, 0.5);
    gated->open();
    EXPECT_TRUE(DispatchQueue::main().runUntil([&] { return keptFiles().empty(); }, 10)) << "never saved";
    EXPECT_FALSE(gated->waitedOut()) << "the main queue waited for the reading";
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A", "B renamed", "C"}));
    EXPECT_EQ(names(next->presets()), storedNames()) << "the list does not show what it saved";
}

// A list file read element by element gives the presets, in order, that reading it whole gives.
TEST(PresetsListReader, ReadsWhatAWholeParseReads) {
    const char* files[] = {
        "[]",
        R"([{"name":"A","position":3,"uid":"U1","version":"2"},5,"x",null,true,[{"name":"in an array"}],{"name":"B"}])",
        R"([{"name":"A","name":"last","parameterValues":[{"identifier":"i","value":0.5},{"value":-2}]}])",
        R"([{"name":"deep","more":{"a":[1,[2,{"b":{}}],{"c":[]}],"d":"e"},"parameterValues":[{"identifier":"i","value":1e300}]}])",
        R"([{"parameterValues":[{"identifier":"i","value":1},"no object"]},{"parameterValues":{"identifier":"i"}}])",
        R"([{"name":"\u00e9\ud83c\udfb8 \"q\"","position":-4,"modWheelDestination":1,"isUser":true,"isFavorite":1,"infoText":2.5}])",
        R"( [ {"uid":"X","position":18446744073709551615} , {"position":2.0}, {"uid":"X"} ] )",
    };
    for (const std::string file : files) {
        SCOPED_TRACE(file);
        const auto read = PresetsListReader::read(file);
        ASSERT_TRUE(read);
        const auto whole = SubhowlPreset::presetsFromArray(nlohmann::json::parse(file));
        ASSERT_EQ(read->size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            auto expected = whole[i]->encode(), actual = (*read)[i]->encode();
            // A preset without a uid gets a new one of its own.
            if (file.find("\"" + whole[i]->uid() + "\"") == std::string::npos)
                for (auto* encoded : {&expected, &actual}) encoded->erase("uid"), encoded->erase("originalUid");
            EXPECT_EQ(actual, expected) << i;
        }
    }
    for (const char* bytes : {"", " ", "{}", R"({"name":"A"})", "5", "\"x\"", "null", "[", R"([{"name":}])", "[] []",
                              "[{}] x", "[{\"name\":\"\xff\"}]"}) {
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(PresetsListReader::read(bytes));
    }
}

TEST(PresetsList, SortIsStableByPosition) {
    auto presets = SubhowlPreset::presetsFromArray(nlohmann::json::parse(
        R"([{"name":"B","position":2},{"name":"A","position":1},{"name":"C","position":1},
            {"name":"N","position":-5},{"name":"D","position":1},{"name":"Z","position":0}])"));
    PresetsList::sortPresetsByPosition(presets);
    EXPECT_EQ(names(presets), (std::vector<std::string>{"N", "Z", "A", "C", "D", "B"}));
}

TEST_F(PresetsListFiles, StoredFileIsTheListAndIsSortedAtStartUp) {
    writeStored(storedList);
    writeFactory(factoryList);
    auto list = PresetsList::make(store);
    EXPECT_EQ(names(list->presets()), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(names(list->sortedPresets()), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(list->presets()[1], list->sortedPresets()[0]);  // the same objects
}

TEST_F(PresetsListFiles, FactoryListWhenNoStoredFile) {
    writeFactory(factoryList);
    EXPECT_EQ(names(PresetsList::make(store)->sortedPresets()), (std::vector<std::string>{"F0", "F1"}));
    fs::remove(root / "resources" / "subSubhowl.json");
    auto empty = PresetsList::make(store);
    EXPECT_TRUE(empty->presets().empty());
    EXPECT_TRUE(empty->sortedPresets().empty());
    EXPECT_TRUE(PresetsList::make(nullptr)->presets().empty());
}

TEST_F(PresetsListFiles, BadStoredFileIsKeptAsideLoggedAndFactoryUsed) {
    for (const std::string bad : {"not json", R"({"name":"A"})"}) {
        SCOPED_TRACE(bad);
        writeStored(bad);
        writeFactory(factoryList);
        OSLogCapture capture;
        auto list = PresetsList::make(store);
        EXPECT_EQ(names(list->sortedPresets()), (std::vector<std::string>{"F0", "F1"}));
        auto files = containerFiles();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].rfind("subSubhowl.json.bad-", 0), 0u) << files[0];
        std::ifstream kept(container / files[0]);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), bad);  // the user's bytes, untouched
        auto entries = capture.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].category, "fileHandling");
        EXPECT_EQ(entries[0].type, OSLogType::error);
        EXPECT_NE(entries[0].text.find(files[0]), std::string::npos) << entries[0].text;
        fs::remove(container / files[0]);
    }
}

TEST_F(PresetsListFiles, UnreadableStoredFileIsKeptAside) {
    fs::create_directory(container / "subSubhowl.json");  // exists, but cannot be read as a file
    writeFactory(factoryList);
    OSLogCapture capture;
    testing::internal::CaptureStderr();
    auto list = PresetsList::make(store);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "*** error loading subSubhowl.json\n");
    EXPECT_EQ(names(list->presets()), (std::vector<std::string>{"F0", "F1"}));
    EXPECT_FALSE(fs::exists(container / "subSubhowl.json"));
    EXPECT_EQ(containerFiles().size(), 1u);
}

TEST_F(PresetsListFiles, SetAsideNeverOverwritesAnEarlierBadFile) {
    auto when = std::chrono::system_clock::from_time_t(1800000000);
    EXPECT_EQ(UnusableFile::badFileSuffix(when), ".bad-20270115T080000Z");
    writeStored("one");
    auto first = UnusableFile::setAside("subSubhowl.json", *store->container(), when);
    writeStored("two");
    auto second = UnusableFile::setAside("subSubhowl.json", *store->container(), when);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename(), "subSubhowl.json.bad-20270115T080000Z");
    EXPECT_EQ(second->filename(), "subSubhowl.json.bad-20270115T080000Z-2");
    EXPECT_FALSE(UnusableFile::setAside("missing.json", *store->container(), when));
}

TEST_F(PresetsListFiles, ReloadingReplacesPresetsButNotSortedPresets) {
    writeStored(storedList);
    auto list = PresetsList::make(store);
    auto sortedBefore = list->sortedPresets();

    EXPECT_FALSE(list->loadPresets(R"({"name":"X"})"));
    EXPECT_FALSE(list->loadPresets("garbage"));
    EXPECT_EQ(names(list->presets()), (std::vector<std::string>{"B", "A", "C"}));

    writeStored(R"([{"name":"N","position":0}])");
    list->loadPresetsFromDevice("subSubhowl.json");
    EXPECT_EQ(names(list->presets()), (std::vector<std::string>{"N"}));
    EXPECT_EQ(list->sortedPresets(), sortedBefore);

    testing::internal::CaptureStderr();
    list->loadPresetsFromDevice("absent.json");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "*** error loading absent.json\n");
    EXPECT_EQ(names(list->presets()), (std::vector<std::string>{"N"}));

    writeFactory(factoryList);
    list->loadFactoryPresets();
    EXPECT_EQ(names(list->presets()), (std::vector<std::string>{"F0", "F1"}));
    writeFactory("{}");
    list->loadFactoryPresets();
    EXPECT_EQ(names(list->presets()), (std::vector<std::string>{"F0", "F1"}));

    EXPECT_TRUE(list->loadPresets("[]"));
    EXPECT_TRUE(list->presets().empty());
}

TEST(PresetsList, SharedInstanceIsBuiltOnce) {
    const fs::path root = fs::temp_directory_path() / ("presets-shared-" + std::to_string(std::random_device{}()));
    FileManager::defaultManager().setRootForTesting(root);  // keep the user's own container out of it
    EXPECT_EQ(PresetsList::shared(), PresetsList::shared());
    FileManager::defaultManager().setRootForTesting(std::nullopt);
    fs::remove_all(root);
}

// A build that changes a factory preset's record (its sound, name or notes) changes it in the user's stored list
// too, where the user never changed it: at the start, in every stored list read later (another process's save, old
// or new), in what the user's presets offered to hosts are made from, and in the file at the next save. A factory
// preset the user changed keeps the user's values; one only made a favourite or moved keeps its mark and place.
TEST_F(PresetsListFiles, AFactoryPresetTheUserNeverChangedFollowsItsNewFactoryRecord) {
    writeFactory(R"([{"uid":"TALK","name":"Formant Talker","infoText":"Now","position":0,
                      "parameterValues":[{"identifier":"subhowlvolumeControl","value":0.423}]},
                     {"uid":"MINE","name":"Edited","position":1,
                      "parameterValues":[{"identifier":"subhowlvolumeControl","value":0.5}]}])");
    const std::string storedBefore =
        R"([{"uid":"MINE","name":"Edited","isUser":true,"position":0,
             "parameterValues":[{"identifier":"subhowlvolumeControl","value":0.3}]},
            {"uid":"TALK","name":"Formant Talker","infoText":"Then","isFavorite":true,"position":1,
             "parameterValues":[{"identifier":"subhowlvolumeControl","value":0.238}]}])";
    writeStored(storedBefore);
    const auto volume = [](const PresetsList::Presets& presets, const std::string& uid) {
        for (const auto& preset : presets)
            if (preset->uid() == uid) return preset->value(BaseParameter::volume);
        return -1.0f;
    };
    const auto expectFollowed = [&](const PresetsList::Presets& presets) {
        EXPECT_FLOAT_EQ(volume(presets, "TALK"), 0.423f);
        EXPECT_FLOAT_EQ(volume(presets, "MINE"), 0.3f) << "the user's values";
        for (const auto& preset : presets) {
            if (preset->uid() != "TALK") continue;
            EXPECT_EQ(preset->infoText(), "Now");
            EXPECT_TRUE(preset->isFavorite());
            EXPECT_EQ(preset->position(), 1);
        }
    };
    auto list = PresetsList::make(mirroredStore);
    {
        SCOPED_TRACE("at the start");
        expectFollowed(list->sortedPresets());
    }
    {
        // As the worker that offers the user's presets to hosts reads the stored list.
        SCOPED_TRACE("offered to hosts");
        std::ifstream file(container / "subSubhowl.json");
        expectFollowed(*list->parseStored(std::string(std::istreambuf_iterator<char>(file), {})));
    }
    {
        SCOPED_TRACE("another process's save, of a build before");
        list->followStoredList(storedBefore);
        expectFollowed(list->presets());
    }
    ASSERT_TRUE(list->saveMerged(list->sortedPresets(), *mirroredStore->container(), *mirroredStore->copy()).stored);
    {
        SCOPED_TRACE("in the file, once saved");
        std::ifstream file(container / "subSubhowl.json");
        expectFollowed(*PresetsListStartup::parse(std::string(std::istreambuf_iterator<char>(file), {})));
    }
}
