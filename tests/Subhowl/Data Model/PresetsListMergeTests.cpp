// Several processes keep the one preset list file: each save writes the file as it is now plus the saving
// process's own changes, under the file's lock, and a process follows what the others wrote.
#include "FileManager.h"
#include "FilePersistence.h"
#include "PresetsList.h"
#include "PresetsListMerge.h"
#include "PresetsListStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Lists written as words: "B" is the preset with uid B as first saved, "B*" the same preset changed elsewhere,
// "B+" changed here.
std::shared_ptr<SubhowlPreset> presetOf(const std::string& word) {
    const auto uid = word.substr(0, 1);
    auto preset = SubhowlPreset::make(uid);
    preset->setUid(uid);
    preset->setOriginalUid(uid);
    preset->setVersion("1");
    if (word.size() > 1) preset->setInfoText(std::string("changed ") + word[1]);
    return preset;
}
PresetsList::Presets listOf(const std::string& words) {
    PresetsList::Presets presets;
    std::istringstream in(words);
    for (std::string word; in >> word;) presets.push_back(presetOf(word));
    return presets;
}
PresetsListImage imageOf(const std::string& words) { return PresetsListImage::of(listOf(words)); }
std::string wordsOf(const PresetsList::Presets& presets) {
    std::string words;
    for (const auto& preset : presets) {
        const auto& info = preset->infoText();
        const std::string mark = info.rfind("changed ", 0) == 0 ? info.substr(8) : "";
        words += (words.empty() ? "" : " ") + preset->uid() + mark;
    }
    return words;
}

TEST(PresetsListMergeTests, EachSideKeepsWhatItAddedChangedDeletedOrReordered) {
    struct Case {
        const char* what;
        const char* base;
        const char* stored;
        const char* working;
        const char* merged;
    };
    for (const Case& c : {
             Case{"added on both sides", "A B", "A B C", "A B D", "A B C D"},
             Case{"deleted here", "A B C", "A B C", "A C", "A C"},
             Case{"deleted elsewhere", "A B C", "A C", "A B C", "A C"},
             Case{"changed elsewhere", "A B", "A B*", "A B", "A B*"},
             Case{"changed on both sides: here wins", "A B", "A B*", "A B+", "A B+"},
             Case{"changed here, deleted elsewhere", "A B", "A", "A B+", "A B+"},
             Case{"deleted here, changed elsewhere", "A B", "A B*", "A", "A"},
             Case{"reordered here", "A B C", "A B C D", "C A B", "C A B D"},
             Case{"reordered elsewhere", "A B C", "C A B", "A B C E", "C A B E"},
             Case{"never read: everything here is new", "", "A B", "A+ C", "A+ B C"},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wordsOf(PresetsListMerge::merge(listOf(c.stored), imageOf(c.base), listOf(c.working))), c.merged);
    }
    // A renumbering alone is no change.
    auto moved = listOf("A B");
    moved[1]->setPosition(7);
    EXPECT_EQ(wordsOf(PresetsListMerge::merge(listOf("A B*"), imageOf("A B"), moved)), "A B*");
}

// Two processes' lists of one shared container, each made as a process makes it at start.
class PresetsListSharing : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("presets-sharing-" + std::to_string(std::random_device{}()));
        FileManager::defaultManager().setRootForTesting(root);
        store = std::make_shared<PresetsListStore>(shared);
        FilePersistence::save(PresetsList::encode(listOf("A B")), shared, PresetsList::fileName);
    }
    void TearDown() override {
        FileManager::defaultManager().setRootForTesting(std::nullopt);
        fs::remove_all(root);
    }
    std::shared_ptr<PresetsList> process() { return PresetsList::make(store); }
    // Saves the list as the presets screen does: renumbered working list, then the merged write.
    static PresetsList::SaveOutcome save(PresetsList& list, PresetsList::Presets working) {
        for (std::size_t i = 0; i < working.size(); ++i) working[i]->setPosition(std::int64_t(i));
        return list.saveMerged(std::move(working), shared, PersistenceDirectory::documents());
    }
    static void add(PresetsList& list, const std::string& name) {
        auto working = list.sortedPresets();
        working.push_back(SubhowlPreset::make(name));
        ASSERT_TRUE(save(list, working).copied);
    }
    static std::vector<std::string> names(const PresetsList::Presets& presets) {
        std::vector<std::string> out;
        for (const auto& preset : presets) out.push_back(preset->name());
        return out;
    }
    static std::vector<std::string> storedNames() {
        std::vector<std::string> out;
        for (const auto& preset : FilePersistence::retrieve(PresetsList::fileName, shared)) out.push_back(preset["name"]);
        return out;
    }
    static std::string storedBytes() { return FilePersistence::retrieveData(PresetsList::fileName, shared); }

    static inline const PersistenceDirectory shared = PersistenceDirectory::sharedContainer("group.test.sharing");
    fs::path root;
    std::shared_ptr<PresetsListStore> store;
};

TEST_F(PresetsListSharing, SavesInTurnKeepBothAndADeletionIsNotUndone) {
    auto app = process(), plugin = process();
    add(*app, "From App");
    add(*plugin, "From Plugin");
    const std::vector<std::string> both{"A", "B", "From App", "From Plugin"};
    EXPECT_EQ(storedNames(), both);
    EXPECT_EQ(names(plugin->sortedPresets()), both);
    EXPECT_EQ(FilePersistence::retrieveData(PresetsList::fileName, PersistenceDirectory::documents()), storedBytes());
    // The app follows the file, then deletes B; the plug-in, which never followed, saves a change of A.
    EXPECT_TRUE(app->followStoredList(storedBytes()));
    EXPECT_EQ(names(app->sortedPresets()), both);
    EXPECT_FALSE(app->followStoredList(storedBytes()));  // nothing new
    auto kept = app->sortedPresets();
    kept.erase(kept.begin() + 1);
    ASSERT_TRUE(save(*app, kept).stored);
    auto working = plugin->sortedPresets();
    working[0]->setName("A renamed");
    ASSERT_TRUE(save(*plugin, working).stored);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A renamed", "From App", "From Plugin"}));
    const auto positions = FilePersistence::retrieve(PresetsList::fileName, shared);
    for (std::size_t i = 0; i < positions.size(); ++i) EXPECT_EQ(positions[i]["position"], i);
}

TEST_F(PresetsListSharing, FollowingKeepsTheChangesNotSavedYet) {
    auto app = process(), plugin = process();
    // A change the app could not write yet (its working list only).
    auto working = app->sortedPresets();
    working[1]->setInfoText("edited in the app");
    working.push_back(SubhowlPreset::make("Unsaved"));
    app->setSortedPresets(working);
    add(*plugin, "From Plugin");
    ASSERT_TRUE(app->followStoredList(storedBytes()));
    EXPECT_EQ(names(app->sortedPresets()), (std::vector<std::string>{"A", "B", "From Plugin", "Unsaved"}));
    EXPECT_EQ(app->sortedPresets()[1]->infoText(), "edited in the app");
    // Saved now, both reach the file beside the plug-in's.
    ASSERT_TRUE(save(*app, app->sortedPresets()).stored);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A", "B", "From Plugin", "Unsaved"}));
    EXPECT_EQ(FilePersistence::retrieve(PresetsList::fileName, shared)[1]["infoText"], "edited in the app");
    EXPECT_FALSE(app->followStoredList("not a list"));
}

// Without the lock, one process's read-merge-write would overwrite another's save made in between.
TEST_F(PresetsListSharing, SavesRacingOnTwoThreadsLoseNothing) {
    constexpr int savesEach = 25;
    auto saveMany = [this](const std::string& prefix) {
        auto list = process();
        for (int i = 0; i < savesEach; ++i) add(*list, prefix + std::to_string(i));
    };
    std::thread first(saveMany, "one "), second(saveMany, "two ");
    first.join();
    second.join();
    const auto stored = storedNames();
    EXPECT_EQ(stored.size(), 2u + 2 * savesEach);
    for (const char* prefix : {"one ", "two "})
        for (int i = 0; i < savesEach; ++i)
            EXPECT_TRUE(std::find(stored.begin(), stored.end(), prefix + std::to_string(i)) != stored.end())
                << prefix << i << " lost";
}

// What a save or a follow takes for a change: any field of a preset's encoding but its position.
TEST(PresetsListImageTests, EveryFieldButThePositionTellsAChange) {
    const auto encoded = SubhowlPreset::fromDictionary(nlohmann::json::parse(R"({
        "uid":"U","name":"ab","position":4,"infoText":"c","modWheelDestination":0,"isUser":false,"isFavorite":true,
        "version":"3","parameterValues":[{"identifier":"subhowlvolume","value":0.25},{"identifier":"x","value":1}]})"))
                             ->encode();
    const auto content = PresetsListImage::contentOf(*SubhowlPreset::decode(encoded));
    ASSERT_TRUE(content);
    auto moved = encoded;
    moved["position"] = 9;
    EXPECT_EQ(PresetsListImage::contentOf(*SubhowlPreset::decode(moved)), content);

    std::vector<std::pair<std::string, nlohmann::json>> changes;
    for (const auto& [key, value] : encoded.items()) {
        if (value.is_string()) changes.push_back({key, value.get<std::string>() + "x"});
        else if (value.is_boolean()) changes.push_back({key, !value.get<bool>()});
        else if (key == "modWheelDestination") changes.push_back({key, 1});
    }
    ASSERT_EQ(changes.size(), 8u);  // every field but the position and the values
    auto values = encoded["parameterValues"];
    changes.push_back({"parameterValues", nlohmann::json::array({values[0]})});
    changes.push_back({"parameterValues", nlohmann::json::array({values[1], values[0]})});
    values[1]["value"] = 0.5;
    changes.push_back({"parameterValues", values});
    values[1]["value"] = 1;
    values[1]["identifier"] = "y";
    changes.push_back({"parameterValues", values});
    // Texts that run together alike.
    changes.push_back({"name", "a"});
    for (const auto& [key, value] : changes) {
        SCOPED_TRACE(key + " " + value.dump());
        auto changed = encoded;
        changed[key] = value;
        if (key == "name" && value == "a") changed["infoText"] = "bc";
        EXPECT_NE(PresetsListImage::contentOf(*SubhowlPreset::decode(changed)), content);
    }
    // A preset that cannot be written has no content.
    auto broken = SubhowlPreset::decode(encoded);
    broken->setParameterValues({ParameterValuePair::make("x", std::numeric_limits<float>::infinity())});
    EXPECT_FALSE(PresetsListImage::contentOf(*broken));
}

}  // namespace
