// The user's presets offered to plug-in hosts follow the preset list as it is saved: the bundle in the user's LV2
// folder lists the presets that the plug-in's own bundle cannot stand for, and nothing while there are none. It is
// read here as hosts read it, through lilv.
#include "AppGroup.h"
#include "Bundle.h"
#include "FileLock.h"
#include "FilePersistence.h"
#include "PresetsList.h"
#include "PresetsListStore.h"
#include "TemporaryHome.h"
#include "UserPresetBundle.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

// A preset as a host finds it in the bundle.
struct Listed {
    std::string label;
    std::map<std::string, float> ports;
    nlohmann::json record;
};

// The bundle read as a host reads it: the manifest alone at its start, then each preset's own file as it lists or
// loads the plug-in's presets. None when the bundle has no manifest.
std::optional<std::multimap<std::string, Listed>> hostListing(const std::filesystem::path& bundle) {
    if (!std::filesystem::exists(bundle / UserPresetBundle::fileName)) return std::nullopt;
    struct Map {
        std::vector<std::string> uris;
        static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) {
            auto& uris = static_cast<Map*>(handle)->uris;
            for (std::size_t i = 0; i < uris.size(); ++i)
                if (uris[i] == uri) return LV2_URID(i + 1);
            uris.emplace_back(uri);
            return LV2_URID(uris.size());
        }
    } names;
    LV2_URID_Map map{&names, &Map::map};
    LilvWorld* world = lilv_world_new();
    const std::string bundleURI = "file://" + bundle.string() + "/";
    LilvNode* bundleNode = lilv_new_uri(world, bundleURI.c_str());
    lilv_world_load_bundle(world, bundleNode);
    LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
    LilvNode* type = lilv_new_uri(world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    LilvNode* appliesTo = lilv_new_uri(world, LILV_NS_LV2 "appliesTo");
    LilvNode* plugin = lilv_new_uri(world, UserPresetBundle::pluginURI);
    LilvNode* stateNode = lilv_new_uri(world, LV2_STATE__state);
    LilvNode* key = lilv_new_uri(world, UserPresetBundle::presetKey().c_str());

    std::multimap<std::string, Listed> listed;
    LilvNodes* presets = lilv_world_find_nodes(world, nullptr, type, presetClass);
    LILV_FOREACH (nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        if (!lilv_world_ask(world, preset, appliesTo, plugin)) continue;
        lilv_world_load_resource(world, preset);
        LilvState* state = lilv_state_new_from_world(world, &map, preset);
        if (!state) continue;
        Listed one;
        one.label = lilv_state_get_label(state) ? lilv_state_get_label(state) : "";
        lilv_state_emit_port_values(
            state,
            [](const char* symbol, void* data, const void* value, uint32_t, uint32_t) {
                static_cast<Listed*>(data)->ports[symbol] = *static_cast<const float*>(value);
            },
            &one);
        if (LilvNode* held = lilv_world_get(world, preset, stateNode, nullptr)) {
            if (LilvNode* text = lilv_world_get(world, held, key, nullptr)) {
                one.record = nlohmann::json::parse(lilv_node_as_string(text), nullptr, false);
                lilv_node_free(text);
            }
            lilv_node_free(held);
        }
        listed.emplace(lilv_node_as_uri(preset), std::move(one));
        lilv_state_free(state);
    }
    lilv_nodes_free(presets);
    for (LilvNode* node : {bundleNode, presetClass, type, appliesTo, plugin, stateNode, key}) lilv_node_free(node);
    lilv_world_free(world);
    return listed;
}

std::optional<std::multiset<std::string>> labelsOf(const std::optional<std::multimap<std::string, Listed>>& listed) {
    if (!listed) return std::nullopt;
    std::multiset<std::string> labels;
    for (const auto& [uri, preset] : *listed) labels.insert(preset.label);
    return labels;
}

std::shared_ptr<SubhowlPreset> presetWith(const std::string& name, float cutoff) {
    auto preset = SubhowlPreset::make(name);
    preset->setParameterValues({ParameterValuePair::make("subhowlcutoff", cutoff)});
    return preset;
}

std::shared_ptr<SubhowlPreset> copyOf(const std::shared_ptr<SubhowlPreset>& preset) {
    return SubhowlPreset::fromDictionary(*preset->dictionary());
}

class UserPresetBundleTests : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(home.path() / "resources");
        std::ofstream(home.path() / "resources" / "subSubhowl.json") << PresetsList::encode(factory).dump();
        FilePersistence::save(PresetsList::encode(factory), shared, PresetsList::fileName);
        list = PresetsList::make(
            std::make_shared<PresetsListStore>(shared, std::make_shared<Bundle>(home.path() / "resources")));
    }
    void TearDown() override { FilePersistence::setBeforeRenameForTesting(nullptr); }

    void save(PresetsList::Presets working) {
        ASSERT_TRUE(list->saveMerged(std::move(working), shared, PersistenceDirectory::documents()).stored);
    }
    // The files of the bundle that the steps write, by name (a temporary file is ".<name>.XXXXXX").
    std::multiset<std::string> replacedBy(const std::function<void()>& steps) {
        std::multiset<std::string> replaced;
        FilePersistence::setBeforeRenameForTesting([&](const std::filesystem::path& temporary) {
            const std::string name = temporary.filename().string();
            if (temporary.parent_path() == bundle) replaced.insert(name.substr(1, name.size() - 8));
        });
        steps();
        FilePersistence::setBeforeRenameForTesting(nullptr);
        return replaced;
    }
    std::size_t presetFileCount() const {
        std::size_t count = 0;
        for (const auto& file : std::filesystem::directory_iterator(bundle))
            count += file.path().filename().string().starts_with("user-");
        return count;
    }

    const TemporaryHome home{"user-preset-bundle"};
    const PresetsList::Presets factory{presetWith("Alpha", 0.5f), presetWith("Bravo", 0.7f)};
    const PersistenceDirectory shared = AppGroup::sharedContainer();
    const std::filesystem::path bundle = home.path() / "home/.lv2" / UserPresetBundle::folderName;
    std::shared_ptr<PresetsList> list;
};

}  // namespace

TEST_F(UserPresetBundleTests, OffersWhatTheFactoryListCannotStandForAndFollowsEachSave) {
    const UserPresetBundle offered(list);
    EXPECT_EQ(hostListing(bundle).has_value(), false) << "the factory list as it stands: nothing to offer";

    auto renamed = copyOf(list->presets()[1]);
    renamed->setName("Bravo Mine");
    renamed->setIsUser(true);  // as the presets screen marks what the user changed
    save({list->presets()[0], renamed, SubhowlPreset::make("Charlie")});
    EXPECT_EQ(labelsOf(hostListing(bundle)), (std::multiset<std::string>{"Bravo Mine", "Charlie"}));

    auto edited = copyOf(list->presets()[0]);
    edited->setParameterValues({ParameterValuePair::make("subhowlcutoff", 0.25f)});
    edited->setIsUser(true);
    save({edited, list->presets()[1]});
    EXPECT_EQ(labelsOf(hostListing(bundle)), (std::multiset<std::string>{"Alpha", "Bravo Mine"}));
    EXPECT_EQ(presetFileCount(), 2u) << "the file of a preset no longer offered is gone";

    save({copyOf(factory[0]), copyOf(factory[1])});
    EXPECT_EQ(labelsOf(hostListing(bundle)), std::multiset<std::string>{}) << "none offered any more";
    EXPECT_EQ(presetFileCount(), 0u);
}

// Names a Turtle string must escape, or that only UTF-8 holds, and a uid listed twice: each preset is listed with
// its own label and loads with its own values and record. The manifest, which every host reads at its start,
// holds none of that.
TEST_F(UserPresetBundleTests, HostsListEveryPresetWithItsLabelValuesAndRecordWhateverItsName) {
    const UserPresetBundle offered(list);
    PresetsList::Presets working{presetWith("Say \"deep\"", 0.1f), presetWith("C:\\bass\\", 0.2f),
                                 presetWith("two\nlines\r\tend", 0.3f),
                                 presetWith("\u0411\u0430\u0441 \u4f4e\u97f3 \U0001F3B9", 0.4f),
                                 presetWith("Twin A", 0.6f), presetWith("Twin B", 0.8f)};
    working[4]->setUid("same uid / \"odd\" \\ ..");
    working[5]->setUid("same uid / \"odd\" \\ ..");
    save(working);
    ASSERT_EQ(list->presets().size(), working.size());

    const auto listed = hostListing(bundle);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), working.size());
    std::set<std::string> uris;
    for (const auto& preset : list->presets()) {
        SCOPED_TRACE(preset->name());
        const auto found = std::ranges::find_if(*listed, [&](const auto& each) { return each.second.label == preset->name(); });
        ASSERT_NE(found, listed->end()) << "not listed under its name";
        uris.insert(found->first);
        EXPECT_FLOAT_EQ(found->second.ports.at("subhowlcutoff"), preset->value(BaseParameter::cutoff));
        EXPECT_EQ(found->second.ports.size(), std::size_t(BaseParameter::parameterOrder().size()));
        auto record = *preset->dictionary();
        record.erase("position");  // its place in the list is not part of what it is
        EXPECT_EQ(found->second.record, record);
    }
    EXPECT_EQ(uris.size(), working.size()) << "each preset has a URI of its own";
    for (const auto& file : std::filesystem::directory_iterator(bundle)) {
        const std::string name = file.path().filename().string();
        const bool plain = std::ranges::all_of(name, [](unsigned char c) {
            return std::isalnum(c) || c == '-' || c == '_' || c == '.';
        });
        EXPECT_TRUE(plain && (name == UserPresetBundle::fileName || name == UserPresetBundle::indexFileName ||
                              name.starts_with("user-")))
            << "a file name from the uid, escaped: " << name;
    }
    const auto manifest = FilePersistence::readContents(bundle / UserPresetBundle::fileName);
    EXPECT_EQ(manifest.find("rdfs:label"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("state:state"), std::string::npos) << manifest;
}

// A save writes the files of the presets it changed, the manifest only when the presets it names changed; a new
// instance writes nothing into a bundle already in step. A host's own delete, or a bundle deleted whole, lasts until
// the list is next saved: the list is never read back from the bundle.
TEST_F(UserPresetBundleTests, ASaveRewritesOnlyWhatChangedAndTheListOutlivesTheBundle) {
    auto offered = std::make_unique<UserPresetBundle>(list);
    save({presetWith("One", 0.1f), presetWith("Two", 0.2f), presetWith("Three", 0.3f)});
    ASSERT_EQ(presetFileCount(), 3u);
    auto fileOf = [&](const std::string& uid) {
        for (const auto& file : std::filesystem::directory_iterator(bundle))
            if (file.path().filename().string().find(uid) != std::string::npos) return file.path().filename().string();
        return std::string("none");
    };
    const std::string index = UserPresetBundle::indexFileName;

    auto edited = copyOf(list->presets()[1]);
    edited->setParameterValues({ParameterValuePair::make("subhowlcutoff", 0.9f)});
    const std::string twoFile = fileOf(edited->uid());
    EXPECT_EQ(replacedBy([&] { save({list->presets()[0], edited, list->presets()[2]}); }),
              (std::multiset<std::string>{twoFile, index}))
        << "one preset changed";
    EXPECT_EQ(hostListing(bundle)->find("urn:subhowl:instrument#user-" + edited->uid())->second.ports["subhowlcutoff"],
              0.9f);

    EXPECT_EQ(replacedBy([&] { save({list->presets()[2], list->presets()[0], list->presets()[1]}); }),
              std::multiset<std::string>{})
        << "reordered only: hosts list them by name";

    auto added = presetWith("Four", 0.4f);
    EXPECT_EQ(replacedBy([&] { save({list->presets()[0], list->presets()[1], list->presets()[2], added}); }),
              (std::multiset<std::string>{"user-" + added->uid() + ".ttl", UserPresetBundle::fileName, index}));

    offered.reset();
    EXPECT_EQ(replacedBy([&] { offered = std::make_unique<UserPresetBundle>(list); }), std::multiset<std::string>{})
        << "a new instance with the bundle in step";
    std::filesystem::remove(bundle / index);
    EXPECT_EQ(replacedBy([&] { offered = std::make_unique<UserPresetBundle>(list); }), std::multiset<std::string>{index})
        << "without its index every file is compared, none rewritten";

    // A host's delete: its file and its manifest entry go, as lilv deletes a preset.
    const auto one = *std::ranges::find_if(list->presets(), [](const auto& each) { return each->name() == "One"; });
    const std::string deleted = fileOf(one->uid());
    std::filesystem::remove(bundle / deleted);
    auto manifest = FilePersistence::readContents(bundle / UserPresetBundle::fileName);
    const auto entry = manifest.find("\n<urn:subhowl:instrument#user-" + one->uid());
    ASSERT_NE(entry, std::string::npos);
    manifest.erase(entry, manifest.find(" .\n", entry) + 2 - entry);
    FilePersistence::writeAtomically(URL::fileURLWithPath(bundle / UserPresetBundle::fileName), manifest);
    ASSERT_EQ(labelsOf(hostListing(bundle))->count("One"), 0u);
    EXPECT_EQ(replacedBy([&] { save(list->presets()); }),
              (std::multiset<std::string>{deleted, UserPresetBundle::fileName, index}));
    EXPECT_EQ(labelsOf(hostListing(bundle)), (std::multiset<std::string>{"One", "Two", "Three", "Four"}));

    std::filesystem::remove_all(bundle);
    offered = std::make_unique<UserPresetBundle>(list);
    EXPECT_EQ(list->presets().size(), 4u) << "a bundle deleted whole deletes none of the user's presets";
    EXPECT_EQ(labelsOf(hostListing(bundle)), (std::multiset<std::string>{"One", "Two", "Three", "Four"}));
}

// Each file is replaced atomically, while the list file's lock is held: a host reading meanwhile finds the old
// preset whole, and two processes saving close together leave the bundle of the list stored last.
TEST_F(UserPresetBundleTests, EachFileIsReplacedWholeUnderTheListsLock) {
    const UserPresetBundle offered(list);
    auto preset = presetWith("Before", 0.1f);
    save({preset});
    auto renamed = copyOf(list->presets()[0]);
    renamed->setName("After");
    std::optional<std::multiset<std::string>> seenMeanwhile;
    bool lockHeld = true;
    FilePersistence::setBeforeRenameForTesting([&](const std::filesystem::path& temporary) {
        if (temporary.parent_path() != bundle) return;
        FileLock other(shared.url().fileSystemPath() / PresetsList::lockFileName, 0);
        lockHeld = lockHeld && !other.isLocked();
        if (temporary.filename().string().starts_with(".user-")) seenMeanwhile = labelsOf(hostListing(bundle));
    });
    save({renamed});
    FilePersistence::setBeforeRenameForTesting(nullptr);
    EXPECT_TRUE(lockHeld) << "a bundle file written after the list's lock was let go";
    EXPECT_EQ(seenMeanwhile, std::multiset<std::string>{"Before"});
    EXPECT_EQ(labelsOf(hostListing(bundle)), std::multiset<std::string>{"After"});

    // A write that fails on the way is told, and leaves the old preset whole.
    FilePersistence::setBeforeRenameForTesting([&](const std::filesystem::path& temporary) {
        if (temporary.filename().string().starts_with(".user-")) throw std::system_error(ENOSPC, std::generic_category());
    });
    auto again = copyOf(list->presets()[0]);
    again->setName("Lost");
    const auto outcome = list->saveMerged({again}, shared, PersistenceDirectory::documents());
    FilePersistence::setBeforeRenameForTesting(nullptr);
    EXPECT_TRUE(outcome.stored);
    EXPECT_NE(outcome.followerFailure, "");
    EXPECT_EQ(labelsOf(hostListing(bundle)), std::multiset<std::string>{"After"});
    save(list->presets());
    EXPECT_EQ(labelsOf(hostListing(bundle)), std::multiset<std::string>{"Lost"}) << "caught up at the next save";
}
