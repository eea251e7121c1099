// The user's presets offered to plug-in hosts follow the preset list as it is saved: the bundle in the user's LV2
// folder lists the presets that the plug-in's own bundle cannot stand for, and nothing while there are none.
#include "AppGroup.h"
#include "Bundle.h"
#include "FilePersistence.h"
#include "PresetsList.h"
#include "PresetsListStore.h"
#include "TemporaryHome.h"
#include "UserPresetBundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// The labels of the presets a bundle file describes; none when there is no file.
std::optional<std::multiset<std::string>> offeredLabels(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    const std::string turtle = text.str(), key = "rdfs:label \"";
    std::multiset<std::string> labels;
    for (auto at = turtle.find(key); at != std::string::npos; at = turtle.find(key, at + 1)) {
        const auto start = at + key.size();
        labels.insert(turtle.substr(start, turtle.find('"', start) - start));
    }
    return labels;
}

std::shared_ptr<SubhowlPreset> factoryPreset(const std::string& name, float cutoff) {
    auto preset = SubhowlPreset::make(name);
    preset->setParameterValues({ParameterValuePair::make("subhowlcutoff", cutoff)});
    return preset;
}

}  // namespace

TEST(UserPresetBundle, OffersWhatTheFactoryListCannotStandForAndFollowsEachSave) {
    const TemporaryHome home("user-preset-bundle");
    const PresetsList::Presets factory{factoryPreset("Alpha", 0.5f), factoryPreset("Bravo", 0.7f)};
    std::filesystem::create_directories(home.path() / "resources");
    std::ofstream(home.path() / "resources" / "subSubhowl.json") << PresetsList::encode(factory).dump();
    const auto shared = AppGroup::sharedContainer();
    FilePersistence::save(PresetsList::encode(factory), shared, PresetsList::fileName);
    auto list = PresetsList::make(
        std::make_shared<PresetsListStore>(shared, std::make_shared<Bundle>(home.path() / "resources")));
    const auto file = home.path() / "home/.lv2" / UserPresetBundle::folderName / UserPresetBundle::fileName;
    auto save = [&](PresetsList::Presets working) {
        ASSERT_TRUE(list->saveMerged(std::move(working), shared, PersistenceDirectory::documents()).stored);
    };
    auto copyOf = [](const std::shared_ptr<SubhowlPreset>& preset) {
        return SubhowlPreset::fromDictionary(*preset->dictionary());
    };

    const UserPresetBundle offered(list);
    EXPECT_EQ(offeredLabels(file), std::nullopt) << "the factory list as it stands: nothing to offer";

    auto renamed = copyOf(list->presets()[1]);
    renamed->setName("Bravo Mine");
    save({list->presets()[0], renamed, SubhowlPreset::make("Charlie")});
    EXPECT_EQ(offeredLabels(file), (std::multiset<std::string>{"Bravo Mine", "Charlie"}));

    auto edited = copyOf(list->presets()[0]);
    edited->setParameterValues({ParameterValuePair::make("subhowlcutoff", 0.25f)});
    save({edited, list->presets()[1]});
    EXPECT_EQ(offeredLabels(file), (std::multiset<std::string>{"Alpha", "Bravo Mine"}));

    save({copyOf(factory[0]), copyOf(factory[1])});
    EXPECT_EQ(offeredLabels(file), std::multiset<std::string>{}) << "none offered any more";
}
