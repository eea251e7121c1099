// The settings file and the preset list file as the app writes and reads them: encoded, saved through the
// file-persistence helper into the app group's shared container (and copied to the documents folder), and
// read back by the standard preset list store and the settings reader.
#include "AppGroup.h"
#include "AppSetting.h"
#include "Bundle.h"
#include "FileManager.h"
#include "FilePersistence.h"
#include "NSError.h"
#include "PresetNames.h"
#include "PresetsList.h"
#include "PresetsListStore.h"
#include "UnusableFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

// Every persistence folder and the main bundle (with a factory list) under a fresh temporary root.
class SharedContainerFiles : public ::testing::Test {
protected:
    // The root is redirected before a container is asked for, so what the tests write stays in the
    // temporary folder, and the random suffix keeps runs on one machine apart. The bundle's list
    // holds a single preset, F0, so finding F0 in a list means that it came from the factory list
    // and not from a stored file.
    void SetUp() override {
        root = fs::temp_directory_path() / ("shared-files-" + std::to_string(std::random_device{}()));
        FileManager::defaultManager().setRootForTesting(root);
        fs::create_directories(root / "bundle");
        std::ofstream(root / "bundle" / "subSubhowl.json") << R"([{"name":"F0","position":0}])";
        Bundle::setMain(std::make_shared<Bundle>(root / "bundle"));
    }
    // The file manager and the main bundle are shared by the whole process, so what a test changed
    // is put back here. That includes the container switch, which one test turns off and leaves
    // off. The folder goes last, once nothing points to it.
    void TearDown() override {
        Bundle::setMain(nullptr);
        FileManager::defaultManager().setSharedContainersAvailable(true);
        FileManager::defaultManager().setRootForTesting(std::nullopt);
        fs::remove_all(root);
    }

    fs::path root;
};

}  // namespace

TEST_F(SharedContainerFiles, StandardStoreReadsTheAppGroupContainerAndTheMainBundle) {
    auto store = PresetsListStore::standard();
    EXPECT_EQ(store->container()->kind, PersistenceDirectory::Kind::sharedContainer);
    EXPECT_EQ(store->container()->appGroupName, "group.org.subhowl.shared");
    EXPECT_EQ(names(PresetsList::make(store)->presets()), (std::vector<std::string>{"F0"}));  // no stored file yet

    // A is made first but moved to position 1, while B keeps the default 0, so the array is handed
    // over as B, A: position order, not the order of creation or of the names.
    auto a = SubhowlPreset::make("A"), b = SubhowlPreset::make("B");
    a->setPosition(1);
    PresetsList::Presets sorted{b, a};
    FilePersistence::save(PresetsList::encode(sorted), AppGroup::sharedContainer(), PresetsList::fileName);
    FilePersistence::save(PresetsList::encode(sorted), PersistenceDirectory::documents(), PresetsList::fileName);

    // The same store already served a list while no file was there, so it must look at the
    // container again for each new list.
    auto list = PresetsList::make(store);
    EXPECT_EQ(names(list->presets()), (std::vector<std::string>{"B", "A"}));
    // Index 1 is A. Its uid must come from the file: a reader that missed it would make up a new
    // one.
    EXPECT_EQ(list->presets()[1]->uid(), a->uid());
    EXPECT_EQ(FilePersistence::retrieveData(PresetsList::fileName, PersistenceDirectory::documents()),
              FilePersistence::retrieveData(PresetsList::fileName, AppGroup::sharedContainer()));
}

TEST_F(SharedContainerFiles, BadStoredListIsKeptAsideInTheContainer) {
    // The text stops after a colon, so it cannot be parsed as JSON.
    FilePersistence::saveData("[{\"name\":", AppGroup::sharedContainer(), PresetsList::fileName);
    auto list = PresetsList::make(PresetsListStore::standard());
    EXPECT_EQ(names(list->presets()), (std::vector<std::string>{"F0"}));
    // The bad file must be gone under its own name, and the loop below finds it under another, so
    // its bytes stay available while the name is free for the next save.
    EXPECT_FALSE(FilePersistence::exists(PresetsList::fileName, AppGroup::sharedContainer()));
    std::vector<std::string> kept;
    // The lock file lives in the same folder and is no kept copy, so it is left out of the count.
    for (const auto& entry : fs::directory_iterator(AppGroup::sharedContainer().url().fileSystemPath()))
        if (entry.path().filename() != PresetsList::lockFileName) kept.push_back(entry.path().filename());
    ASSERT_EQ(kept.size(), 1u);
    // With 0 as the start, rfind matches only at the beginning, which makes this a prefix test;
    // what follows "bad-" is left open.
    EXPECT_EQ(kept[0].rfind("subSubhowl.json.bad-", 0), 0u) << kept[0];
}

TEST_F(SharedContainerFiles, UnavailableContainerFallsBackToTheFactoryListAndRefusesSaves) {
    FileManager::defaultManager().setSharedContainersAvailable(false);
    EXPECT_EQ(names(PresetsList::make(PresetsListStore::standard())->presets()), (std::vector<std::string>{"F0"}));
    // Reading without a container falls back quietly, but a save must throw, so that the caller
    // learns nothing was stored.
    EXPECT_THROW(FilePersistence::save(AppSetting().encode(), AppGroup::sharedContainer(), AppSetting::fileName),
                 NSError);
    // Setting a file aside answers false here instead of throwing.
    EXPECT_FALSE(UnusableFile::setAside(PresetsList::fileName, AppGroup::sharedContainer(), std::chrono::system_clock::now()));
}

TEST_F(SharedContainerFiles, SettingsFileRoundTripsThroughTheContainer) {
    AppSetting settings;
    settings.setMidiChannel(9);
    settings.setUserEmail("player@example.org");
    // 1.25 has an exact binary form, so the comparison after the round trip does not depend on
    // rounding.
    settings.setPresetsVersion(1.25);
    settings.setMidiCCs({MIDICCDefinition{"subhowlcutoff", {74, 1}}});
    // Checked before the save, so the later existence check can only be met by the save itself.
    EXPECT_FALSE(FilePersistence::exists(AppSetting::fileName, AppGroup::sharedContainer()));
    FilePersistence::save(settings.encode(), AppGroup::sharedContainer(), AppSetting::fileName);
    FilePersistence::save(settings.encode(), PersistenceDirectory::documents(), AppSetting::fileName);

    ASSERT_TRUE(FilePersistence::exists(AppSetting::fileName, AppGroup::sharedContainer()));
    auto bytes = FilePersistence::retrieveData(AppSetting::fileName, AppGroup::sharedContainer());
    EXPECT_EQ(bytes.find('\n'), std::string::npos);  // compact
    auto loaded = AppSetting::fromDictionary(nlohmann::json::parse(bytes));
    EXPECT_EQ(*loaded, settings);
    EXPECT_EQ(FilePersistence::retrieveData(AppSetting::fileName, PersistenceDirectory::documents()), bytes);
}
