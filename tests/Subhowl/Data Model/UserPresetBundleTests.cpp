// The user's presets offered to plug-in hosts follow the preset list as it is saved: the bundle in the user's LV2
// folder lists the presets that the plug-in's own bundle cannot stand for, and nothing while there are none. It is
// read here as hosts read it, through lilv.
#include "AppGroup.h"
#include "Bundle.h"
#include "FileLock.h"
#include "FilePersistence.h"
#include "FileStamp.h"
#include "PresetsList.h"
#include "PresetsListLock.h"
#include "PresetsListStartup.h"
#include "PresetsListStore.h"
#include "ProcessInspection.h"
#include "SpawnedProcess.h"
#include "TemporaryHome.h"
#include "UserPresetBundle.h"
#include "WaitFor.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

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
    void TearDown() override {
        FilePersistence::setBeforeRenameForTesting(nullptr);
        UserPresetBundleWorker::setSliceForTesting(std::nullopt);
        PresetsListLock::setSavePatienceForTesting(std::nullopt);
    }

    // The bundle kept in step from now on, its worker's first catch-up over.
    std::unique_ptr<UserPresetBundle> offer() {
        auto offered = std::make_unique<UserPresetBundle>(list);
        EXPECT_TRUE(waitFor([&] { return !offered->isCatchingUp(); })) << "the worker's catch-up never ended";
        return offered;
    }
    // The list's stored file as it is now, and its lock.
    std::string storedBytes() const { return FilePersistence::retrieveData(PresetsList::fileName, shared); }
    std::filesystem::path lockFile() const {
        return PresetsListLock::lockFile(shared.url().fileSystemPath());
    }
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
    std::size_t presetFileCount() const { return presetFiles().size(); }
    std::set<std::string> presetFiles() const {
        std::set<std::string> names;
        for (const auto& file : std::filesystem::directory_iterator(bundle))
            if (file.path().filename().string().starts_with("user-")) names.insert(file.path().filename());
        return names;
    }
    // The files the manifest points hosts to.
    std::set<std::string> filesNamedInManifest() const {
        std::ifstream in(bundle / UserPresetBundle::fileName);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        std::set<std::string> names;
        const std::regex seeAlso("rdfs:seeAlso <([^>]*)>");
        for (std::sregex_iterator it(text.begin(), text.end(), seeAlso), end; it != end; ++it) names.insert((*it)[1]);
        return names;
    }
    // A stored list of `count` presets of the user's own, read anew as a host's first instance reads it.
    void storeMany(int count) {
        PresetsList::Presets many;
        for (int i = 0; i < count; ++i) many.push_back(presetWith("Many " + std::to_string(i), 0.001f * float(i)));
        FilePersistence::save(PresetsList::encode(many), shared, PresetsList::fileName);
        list = PresetsList::make(
            std::make_shared<PresetsListStore>(shared, std::make_shared<Bundle>(home.path() / "resources")));
    }

    const TemporaryHome home{"user-preset-bundle"};
    const PresetsList::Presets factory{presetWith("Alpha", 0.5f), presetWith("Bravo", 0.7f)};
    const PersistenceDirectory shared = AppGroup::sharedContainer();
    const std::filesystem::path bundle = home.path() / "home/.lv2" / UserPresetBundle::folderName;
    std::shared_ptr<PresetsList> list;
};

}  // namespace

TEST_F(UserPresetBundleTests, OffersWhatTheFactoryListCannotStandForAndFollowsEachSave) {
    const auto offered = offer();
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
    EXPECT_EQ(labelsOf(hostListing(bundle)), (std::multiset<std::string>{"Alpha (mine)", "Bravo Mine"}))
        << "hosts list the factory preset by its name beside it";
    EXPECT_EQ(presetFileCount(), 2u) << "the file of a preset no longer offered is gone";

    save({copyOf(factory[0]), copyOf(factory[1])});
    EXPECT_EQ(labelsOf(hostListing(bundle)), std::multiset<std::string>{}) << "none offered any more";
    EXPECT_EQ(presetFileCount(), 0u);
}

// The first catch-up offers the stored list as the list's start read it, its file neither read nor parsed again on
// the worker's thread: told here by a file changed in place with its stamp kept (its size and times), which a reading
// would see. A file replaced since the start (another process's save) is read anew. What the list changes in its own
// presets before it saves them is never offered.
TEST_F(UserPresetBundleTests, TheFirstCatchUpOnItsThreadOffersTheListAsTheStartReadIt) {
    const auto file = shared.url().fileSystemPath() / PresetsList::fileName;
    const auto rewrittenInPlace = [&](const std::string& bytes) {
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        const auto stamp = FileStamp::of(file);
        std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << bytes;
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        ASSERT_EQ(FileStamp::of(file), stamp);
    };
    struct Case {
        const char* name;
        bool replaced;
        std::multiset<std::string> offered;
    };
    for (const Case& c : {Case{"the file the start read", false, {"One", "Two"}},
                          Case{"the file replaced since the start", true, {"Uno", "Two"}}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(bundle);
        FilePersistence::save(PresetsList::encode({presetWith("One", 0.1f), presetWith("Two", 0.2f)}), shared,
                              PresetsList::fileName);
        list = PresetsList::make(
            std::make_shared<PresetsListStore>(shared, std::make_shared<Bundle>(home.path() / "resources")));
        auto bytes = storedBytes();
        bytes.replace(bytes.find("\"One\""), 5, "\"Uno\"");
        if (c.replaced) FilePersistence::saveData(bytes, shared, PresetsList::fileName);
        else rewrittenInPlace(bytes);
        list->presets()[1]->setName("Changed");  // never saved
        const auto offered = offer();
        EXPECT_EQ(labelsOf(hostListing(bundle)), c.offered);
    }
}

// Names a Turtle string must escape, or that only UTF-8 holds, and a uid listed twice: each preset is listed with
// its own label and loads with its own values and record. The manifest, which every host reads at its start,
// holds none of that.
TEST_F(UserPresetBundleTests, HostsListEveryPresetWithItsLabelValuesAndRecordWhateverItsName) {
    const auto offered = offer();
    PresetsList::Presets working{presetWith("Say \"deep\"", 0.1f), presetWith("C:\\bass\\", 0.2f),
                                 presetWith("two\nlines\r\tend", 0.3f),
                                 presetWith("\u0411\u0430\u0441 \u4f4e\u97f3 \U0001F3B9", 0.4f),
                                 presetWith("Twin A", 0.6f), presetWith("Twin B", 0.8f),
                                 presetWith("bell\a esc\x1b del\x7f", 0.9f)};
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
    for (const auto& file : std::filesystem::directory_iterator(bundle)) {
        const auto text = FilePersistence::readContents(file.path());
        EXPECT_TRUE(std::ranges::none_of(text, [](unsigned char c) { return (c < 0x20 && c != '\n') || c == 0x7f; }))
            << "a control character as it stands in " << file.path().filename();
    }
    const auto manifest = FilePersistence::readContents(bundle / UserPresetBundle::fileName);
    EXPECT_EQ(manifest.find("rdfs:label"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("state:state"), std::string::npos) << manifest;
}

// A save writes the files of the presets it changed, the manifest only when the presets it names changed; a new
// instance writes nothing into a bundle already in step. A host's own delete, or a bundle deleted whole, lasts until
// the list is next saved: the list is never read back from the bundle.
TEST_F(UserPresetBundleTests, ASaveRewritesOnlyWhatChangedAndTheListOutlivesTheBundle) {
    auto offered = offer();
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
    EXPECT_EQ(replacedBy([&] { offered = offer(); }), std::multiset<std::string>{})
        << "a new instance with the bundle in step";
    std::filesystem::remove(bundle / index);
    EXPECT_EQ(replacedBy([&] { offered = offer(); }), std::multiset<std::string>{index})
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
    offered = offer();
    EXPECT_EQ(list->presets().size(), 4u) << "a bundle deleted whole deletes none of the user's presets";
    EXPECT_EQ(labelsOf(hostListing(bundle)), (std::multiset<std::string>{"One", "Two", "Three", "Four"}));
}

// Each file is replaced atomically, while the list file's lock is held: a host reading meanwhile finds the old
// preset whole, and two processes saving close together leave the bundle (and the list's copy) of the list stored
// last.
TEST_F(UserPresetBundleTests, EachFileIsReplacedWholeUnderTheListsLock) {
    const auto offered = offer();
    auto preset = presetWith("Before", 0.1f);
    save({preset});
    auto renamed = copyOf(list->presets()[0]);
    renamed->setName("After");
    std::optional<std::multiset<std::string>> seenMeanwhile;
    bool lockHeld = true;
    const auto copyFolder = PersistenceDirectory::documents().url().fileSystemPath();
    FilePersistence::setBeforeRenameForTesting([&](const std::filesystem::path& temporary) {
        if (temporary.parent_path() != bundle && temporary.parent_path() != copyFolder) return;
        FileLock other(shared.url().fileSystemPath() / PresetsList::lockFileName, 0);
        lockHeld = lockHeld && !other.isLocked();
        if (temporary.filename().string().starts_with(".user-")) seenMeanwhile = labelsOf(hostListing(bundle));
    });
    save({renamed});
    FilePersistence::setBeforeRenameForTesting(nullptr);
    EXPECT_TRUE(lockHeld) << "the list's copy or a bundle file written after the list's lock was let go";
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

// Hosts keep one menu entry per label, and list the plug-in's own presets beside the user's: every preset is listed
// with a label of its own and loads its own values, while the user's list keeps its names. A user preset with a
// factory preset's name is labelled as the user's; later presets of a name already listed are numbered.
TEST_F(UserPresetBundleTests, EachPresetHasALabelOfItsOwnAndTheListKeepsItsNames) {
    const auto offered = offer();
    struct Row {
        std::string name;
        float cutoff;
        std::string label;
    };
    const std::vector<Row> rows{
        {"Alpha", 0.25f, "Alpha (mine)"},  // the factory preset edited: same uid and name, another sound
        {"Alpha", 0.3f, "Alpha (mine 2)"},
        {"Alpha", 0.35f, "Alpha (mine 3)"},
        {"Delta", 0.4f, "Delta"},
        {"Delta (2)", 0.45f, "Delta (2)"},  // a name of the user's that numbering would give too
        {"Delta", 0.55f, "Delta (3)"},
        {"Alpha (mine)", 0.6f, "Alpha (mine)"},
    };
    PresetsList::Presets working{list->presets()[1]};  // Bravo as it ships: not offered
    for (const auto& row : rows) working.push_back(presetWith(row.name, row.cutoff));
    working[1]->setUid(list->presets()[0]->uid());
    working[1]->setIsUser(true);  // as the presets screen marks an edit
    // The user's own "Alpha (mine)" listed last keeps its name: the edited Alpha is numbered instead.
    std::vector<std::string> expected;
    for (const auto& row : rows) expected.push_back(row.label);
    expected[0] = "Alpha (mine 2)", expected[1] = "Alpha (mine 3)", expected[2] = "Alpha (mine 4)";
    save(working);

    const auto listed = hostListing(bundle);
    ASSERT_TRUE(listed);
    std::map<std::string, float> byLabel;
    for (const auto& [uri, preset] : *listed) byLabel[preset.label] = preset.ports.at("subhowlcutoff");
    ASSERT_EQ(byLabel.size(), rows.size()) << "a label listed twice";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        ASSERT_TRUE(byLabel.contains(expected[i]));
        EXPECT_FLOAT_EQ(byLabel[expected[i]], rows[i].cutoff);
    }
    std::vector<std::string> names;
    for (const auto& preset : list->presets()) names.push_back(preset->name());
    std::vector<std::string> saved{"Bravo"};
    for (const auto& row : rows) saved.push_back(row.name);
    EXPECT_EQ(names, saved) << "the list keeps its names";
}

// Uids as an import may bring them: apart only in letter case (one file on a folder that ignores case), far too long
// for a file name or a manifest that every host reads, or empty. Each preset gets a file and a URI of its own, both
// bounded, and the index keeps telling what changed: a save of one preset writes its file alone.
TEST_F(UserPresetBundleTests, EveryUidGetsAFileAndAURIOfItsOwnAndTheIndexKeepsWorking) {
    const auto offered = offer();
    std::string longUid;
    for (int i = 0; i < 1500; ++i) longUid += "\u00fc";  // each byte escaped: 6,000 characters
    const std::vector<std::pair<std::string, float>> uids{
        {"case", 0.1f}, {"CASE", 0.2f}, {longUid + "a", 0.3f}, {longUid + "b", 0.4f}, {"", 0.5f}, {"plain", 0.6f}};
    PresetsList::Presets working;
    for (const auto& [uid, cutoff] : uids) {
        working.push_back(presetWith("Preset " + std::to_string(cutoff), cutoff));
        working.back()->setUid(uid);
    }
    save(working);

    const auto listed = hostListing(bundle);
    ASSERT_TRUE(listed);
    std::set<float> cutoffs;
    for (const auto& [uri, preset] : *listed) {
        cutoffs.insert(preset.ports.at("subhowlcutoff"));
        EXPECT_LT(uri.size(), 160u) << "a URI as long as its uid";
    }
    EXPECT_EQ(cutoffs.size(), uids.size()) << "each preset listed with its own values";
    std::set<std::string> folded;
    for (const auto& file : std::filesystem::directory_iterator(bundle)) {
        std::string name = file.path().filename().string();
        EXPECT_LE(name.size(), 160u) << name;
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        EXPECT_TRUE(folded.insert(name).second) << "two files apart only in case: " << name;
    }

    auto changed = copyOf(list->presets()[5]);
    changed->setParameterValues({ParameterValuePair::make("subhowlcutoff", 0.65f)});
    auto next = list->presets();
    next[5] = changed;
    EXPECT_EQ(replacedBy([&] { save(next); }),
              (std::multiset<std::string>{"user-plain.ttl", UserPresetBundle::indexFileName}));
}

// What a host's own delete of one preset's file, or a write cut short, leaves behind is mended by the next save: the
// file written again, the temporaries of the cut-short write removed. Files of the user's own are left alone.
TEST_F(UserPresetBundleTests, WhatIsLeftBehindIsMendedAtTheNextSave) {
    const auto offered = offer();
    save({presetWith("One", 0.1f), presetWith("Two", 0.2f)});
    const std::string file = "user-" + list->presets()[0]->uid() + ".ttl";
    std::filesystem::remove(bundle / file);
    const std::vector<std::string> temporaries{"." + file + ".Ab12Cd", ".manifest.ttl.Zz99Yy", "..written.Qq11Ww"};
    const std::vector<std::string> others{".hidden", "notes.txt", ".user-x.ttl.toolong"};
    for (const auto& name : temporaries) std::ofstream(bundle / name) << "cut short";
    for (const auto& name : others) std::ofstream(bundle / name) << "the user's";

    EXPECT_EQ(replacedBy([&] { save(list->presets()); }),
              (std::multiset<std::string>{file, UserPresetBundle::indexFileName}));
    EXPECT_EQ(labelsOf(hostListing(bundle)), (std::multiset<std::string>{"One", "Two"}));
    for (const auto& name : temporaries) EXPECT_FALSE(std::filesystem::exists(bundle / name)) << name;
    for (const auto& name : others) EXPECT_TRUE(std::filesystem::exists(bundle / name)) << name;
}

// A host's first instance makes the offer on its own thread, which must not wait for the bundle: a worker brings the
// bundle in step. It waits for the list's lock like any writer, and when the offer goes (the last instance) it stops
// at once and its thread ends, having written nothing without the lock.
TEST_F(UserPresetBundleTests, ANewOfferCatchesUpOnAThreadOfItsOwnThatEndsWithIt) {
    auto offered = offer();
    save({presetWith("One", 0.1f), presetWith("Two", 0.2f), presetWith("Three", 0.3f)});
    offered.reset();
    std::filesystem::remove_all(bundle);

    std::mutex mutex;
    std::set<std::thread::id> writers;
    FilePersistence::setBeforeRenameForTesting([&](const std::filesystem::path& temporary) {
        std::lock_guard lock(mutex);
        if (temporary.parent_path() == bundle) writers.insert(std::this_thread::get_id());
    });
    offered = offer();  // its catch-up over: the worker writes nothing more
    FilePersistence::setBeforeRenameForTesting(nullptr);
    EXPECT_EQ(labelsOf(hostListing(bundle)), (std::multiset<std::string>{"One", "Two", "Three"}));
    ASSERT_FALSE(writers.empty());
    ASSERT_FALSE(writers.contains(std::this_thread::get_id())) << "written on the thread that made the offer";
    offered.reset();
    std::filesystem::remove_all(bundle);

    auto other = std::make_unique<FileLock>(lockFile(), 0);
    ASSERT_TRUE(other->isLocked());
    auto waiting = std::make_unique<UserPresetBundle>(list);
    ASSERT_TRUE(waitFor([&] { return ProcessInspection::descriptorsOpenOn(lockFile()) == 2; })) << "the worker never waited for the lock";
    auto going = std::async(std::launch::async, [&] { waiting.reset(); });
    const bool stopped = going.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(stopped) << "the worker went on waiting for the lock when its offer went";
    EXPECT_EQ(ProcessInspection::threadsNamed("preset bundle"), 0u) << "the worker outlived its offer";
    other.reset();  // lets a worker that did not stop end
    going.wait();
    EXPECT_FALSE(std::filesystem::exists(bundle)) << "written without the list's lock";
}

// A long catch-up (the first of a long list, or a bundle deleted) writes a slice at a time under the lock: a save,
// of this process or another, takes the lock in between instead of waiting for the whole catch-up, or giving up. A
// host starting meanwhile finds a bundle that lists the presets written so far, and no other.
TEST_F(UserPresetBundleTests, AWorkerThreadsLongCatchUpLeavesTheListsLockToSavesBetweenItsSlices) {
    // A file a slice, as on a slow disk.
    UserPresetBundleWorker::setSliceForTesting(std::chrono::milliseconds(0));
    constexpr int presetCount = 40;
    storeMany(presetCount);

    std::atomic<int> written{0};
    FilePersistence::setBeforeRenameForTesting([&](const std::filesystem::path& temporary) {
        if (temporary.parent_path() == bundle && temporary.filename().string().starts_with(".user-")) ++written;
    });
    auto offered = std::make_unique<UserPresetBundle>(list);
    ASSERT_TRUE(waitFor([&] { return written > 0; })) << "the catch-up never began";
    int writtenMeanwhile = 0;
    {
        const PresetsListLock saving(shared.url().fileSystemPath());
        ASSERT_TRUE(saving.isLocked()) << "a save could not take the lock during the catch-up";
        writtenMeanwhile = written;
        const auto files = presetFiles();
        EXPECT_EQ(filesNamedInManifest(), files) << "a host starting meanwhile misses presets, or meets missing files";
        const auto listed = hostListing(bundle);
        ASSERT_TRUE(listed) << "a host starting meanwhile meets a bundle without a manifest";
        EXPECT_EQ(listed->size(), files.size());
    }
    EXPECT_LT(writtenMeanwhile, presetCount) << "a save had to wait for the whole catch-up";
    ASSERT_TRUE(waitFor([&] { return !offered->isCatchingUp(); }));
    FilePersistence::setBeforeRenameForTesting(nullptr);
    UserPresetBundleWorker::setSliceForTesting(std::nullopt);
    EXPECT_EQ(presetFileCount(), std::size_t(presetCount));
}

// A host quits (its last instance goes) while the worker writes the first catch-up of a long list: the bundle it
// leaves lists exactly the preset files written, and hosts read each of them, rather than a manifest that names
// none until the next start has written them all. That start completes it.
TEST_F(UserPresetBundleTests, AWorkerThreadCutShortLeavesTheBundleListingThePresetsItWrote) {
    UserPresetBundleWorker::setSliceForTesting(std::chrono::milliseconds(0));
    constexpr int presetCount = 100;
    constexpr int writtenBeforeTheQuit = 5;
    storeMany(presetCount);
    // The worker holds at the next file until the quit begins.
    std::atomic<int> written{0};
    std::atomic<bool> quitting{false};
    FilePersistence::setBeforeRenameForTesting([&](const std::filesystem::path& temporary) {
        if (temporary.parent_path() != bundle || !temporary.filename().string().starts_with(".user-")) return;
        if (++written > writtenBeforeTheQuit) waitFor([&] { return quitting.load(); });
    });
    auto offered = std::make_unique<UserPresetBundle>(list);
    ASSERT_TRUE(waitFor([&] { return written > writtenBeforeTheQuit; })) << "the catch-up never began";
    std::async(std::launch::async, [&] {
        quitting = true;
        offered.reset();
    }).wait();
    FilePersistence::setBeforeRenameForTesting(nullptr);

    const auto files = presetFiles();
    ASSERT_GT(files.size(), 0u);
    ASSERT_LT(files.size(), std::size_t(presetCount)) << "the catch-up ended before the quit";
    EXPECT_EQ(filesNamedInManifest(), files);
    const auto listed = hostListing(bundle);
    ASSERT_TRUE(listed) << "no manifest";
    EXPECT_EQ(listed->size(), files.size());
    for (const auto& [uri, preset] : *listed) {
        EXPECT_TRUE(preset.label.starts_with("Many ")) << uri << ": " << preset.label;
        EXPECT_TRUE(preset.record.is_object()) << uri;
    }

    UserPresetBundleWorker::setSliceForTesting(std::nullopt);
    offered = offer();
    EXPECT_EQ(hostListing(bundle)->size(), std::size_t(presetCount));
    EXPECT_EQ(filesNamedInManifest(), presetFiles());
}

namespace {

constexpr const char* otherRootVariable = "SX_BUNDLE_OTHER_ROOT";

}  // namespace

// Two processes save at once, the other's save holding the list's lock longer than this one waits. This one writes
// nothing, neither the list nor the bundle; its list keeps the change, and a save once the lock is free stores it
// beside the other's: no change is lost.
TEST_F(UserPresetBundleTests, ASaveThatCannotTakeTheListsLockWritesNothingAndKeepsItsChange) {
    const auto offered = offer();
    save({presetWith("One", 0.1f), presetWith("Two", 0.2f)});
    const auto markers = home.path() / "markers";
    std::filesystem::create_directories(markers);

    std::vector<std::string> environment{std::string(otherRootVariable) + "=" + home.path().string()};
    for (char** each = environ; *each; ++each)
        if (!std::string(*each).starts_with("GTEST_")) environment.emplace_back(*each);
    SpawnedProcess::Options options;
    options.environment = environment;
    SpawnedProcess other({std::filesystem::read_symlink("/proc/self/exe").string(),
                          "--gtest_filter=UserPresetBundleTests.TheOtherProcessSavesSlowly"},
                         options, (home.path() / "other.log").string());
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(markers / "held") || !other.running(); }));
    ASSERT_TRUE(std::filesystem::exists(markers / "held")) << "the other process ended before it held the lock";

    const std::string before = storedBytes();
    auto changed = copyOf(list->presets()[1]);
    changed->setParameterValues({ParameterValuePair::make("subhowlcutoff", 0.9f)});
    PresetsListLock::setSavePatienceForTesting(0.3);
    PresetsList::SaveOutcome outcome;
    EXPECT_EQ(replacedBy([&] { outcome = list->saveMerged({list->presets()[0], changed}, shared, PersistenceDirectory::documents()); }),
              std::multiset<std::string>{})
        << "the bundle written without the lock";
    PresetsListLock::setSavePatienceForTesting(std::nullopt);
    EXPECT_EQ(storedBytes(), before) << "the list written while another process held its lock";
    EXPECT_FALSE(outcome.stored);
    EXPECT_TRUE(outcome.kept);
    EXPECT_TRUE(list->hasUnsavedChange());
    EXPECT_FLOAT_EQ(list->presets()[1]->value(BaseParameter::cutoff), 0.9f) << "the change not kept";

    std::ofstream(markers / "release") << "";
    EXPECT_EQ(other.waitForExit(std::chrono::seconds(60)), 0) << "the other process failed";
    save(list->presets());
    std::map<std::string, float> stored;
    const auto storedList = PresetsListStartup::parse(storedBytes());
    ASSERT_TRUE(storedList);
    for (const auto& preset : *storedList) stored[preset->name()] = preset->value(BaseParameter::cutoff);
    EXPECT_EQ(stored, (std::map<std::string, float>{{"Uno", 0.1f}, {"Two", 0.9f}})) << "a change lost";
    const auto listed = hostListing(bundle);
    ASSERT_TRUE(listed);
    std::map<std::string, float> offeredCutoffs;
    for (const auto& [uri, preset] : *listed) offeredCutoffs[preset.label] = preset.ports.at("subhowlcutoff");
    EXPECT_EQ(offeredCutoffs, stored);
}

// The other process of the test above: renames "One" to "Uno" and saves, holding the list's lock, once it has it,
// until told to let go.
TEST_F(UserPresetBundleTests, TheOtherProcessSavesSlowly) {
    const char* root = std::getenv(otherRootVariable);
    if (!root) GTEST_SKIP() << "runs as the other process of the two-process save test";
    FileManager::defaultManager().setRootForTesting(std::filesystem::path(root));
    const auto markers = std::filesystem::path(root) / "markers";
    auto stored = PresetsList::make(std::make_shared<PresetsListStore>(AppGroup::sharedContainer()));
    auto working = stored->presets();
    ASSERT_EQ(working.size(), 2u);
    working[0] = copyOf(working[0]);
    working[0]->setName("Uno");
    FilePersistence::setBeforeRenameForTesting([&](const std::filesystem::path& temporary) {
        if (!temporary.filename().string().starts_with("." + std::string(PresetsList::fileName))) return;
        if (std::filesystem::exists(markers / "held")) return;  // the copy's, written after
        std::ofstream(markers / "held") << "";
        waitFor([&] { return std::filesystem::exists(markers / "release"); }, std::chrono::seconds(60));
    });
    EXPECT_TRUE(stored->saveMerged(working, AppGroup::sharedContainer(), PersistenceDirectory::documents()).stored);
    FilePersistence::setBeforeRenameForTesting(nullptr);
}
