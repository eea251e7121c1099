// The factory preset list the build copies among the deliverables' resources, checked against the
// parameters it drives.
#include "BaseParameter.h"
#include "BuildTreePaths.h"
#include "BuiltAssetFolders.h"
#include "Bundle.h"
#include "FileManager.h"
#include "CrushDepth.h"
#include "PresetsList.h"
#include "PresetsListStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace {

const fs::path resources = fs::path(SX_TEST_BINARY_DIR) / ".." / "Resources";

// With exceptions off, a missing or malformed file gives a discarded value, which isn't an array,
// so the caller's is_array check reports it.
nlohmann::json factoryList() {
    std::ifstream in(resources / "subSubhowl.json");
    return nlohmann::json::parse(in, nullptr, false);
}

// Each comparison adds 0 or 1. Subfolders aren't searched, and the extension must be lower case.
std::size_t waveCount() {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(wavesFolder)) count += entry.path().extension() == ".wav";
    return count;
}

}  // namespace

TEST(FactoryPresets, EveryPresetIsCompleteAndWithinRange) {
    auto json = factoryList();
    ASSERT_TRUE(json.is_array()) << resources;
    ASSERT_GE(json.size(), 20u);
    std::size_t waves = waveCount();
    // Stops here when no waves were built, since otherwise the waveform bound below would fail for
    // every preset and hide the cause.
    ASSERT_GT(waves, 0u);
    std::set<std::string> names, uids;
    std::regex uuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");

    for (std::size_t i = 0; i < json.size(); ++i) {
        // A decoding error is thrown out of the test and ends it at this preset, before its name
        // joins the trace.
        auto preset = SubhowlPreset::decode(json[i]);  // the strict form: every key with its type
        SCOPED_TRACE(preset->name());
        // The position must equal the index in the file; the order check in the next test relies
        // on this.
        EXPECT_EQ(preset->position(), std::int64_t(i));
        // insert gives false in second when the value is already in the set, so a repeated name
        // fails here, and a repeated uid on the next line.
        EXPECT_TRUE(names.insert(preset->name()).second);
        EXPECT_TRUE(uids.insert(preset->uid()).second);
        EXPECT_TRUE(std::regex_match(preset->uid(), uuid));
        EXPECT_EQ(preset->originalUid(), preset->uid());
        EXPECT_FALSE(preset->name().empty());
        EXPECT_GT(preset->infoText().size(), 10u);
        EXPECT_FALSE(preset->isUser());

        const auto& pairs = preset->parameterValues();
        // Fatal, because the loop below uses the same index for parameterOrder.
        ASSERT_EQ(pairs.size(), BaseParameter::caseCount);
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            BaseParameter p = BaseParameter::parameterOrder()[k];
            EXPECT_EQ(pairs[k]->identifier(), p.fullIdentifier());
            float v = pairs[k]->value();
            SCOPED_TRACE(p.identifier());
            // The waveform value is a whole index into the waves, not a 0 to 1 amount. With 10
            // waves, 9 passes and 10 fails. The continue keeps it away from the unit range check.
            if (p == BaseParameter::waveform) {
                EXPECT_EQ(v, std::round(v));
                EXPECT_GE(v, 0.0f);
                EXPECT_LT(v, float(waves));
                continue;
            }
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
            // Rounded parameters are either off or on, except crushDepth, whose accepted values
            // are decided by CrushDepth::fromValue below.
            if (p.isRounded() && p != BaseParameter::crushDepth) {
                EXPECT_TRUE(v == 0.0f || v == 1.0f);
            }
            if (p == BaseParameter::crushDepth) {
                EXPECT_TRUE(CrushDepth::fromValue(v).has_value());
            }
        }
    }
}

TEST(FactoryPresets, LoadAsTheListWhenNoPresetsAreStored) {
    fs::path root = fs::temp_directory_path() / "factory-presets-no-container";
    // Points file storage at a temporary folder, so the store finds no saved presets and has to
    // take the list from the resources bundle.
    FileManager::defaultManager().setRootForTesting(root);
    auto store = std::make_shared<PresetsListStore>(PersistenceDirectory::sharedContainer("group.test"),
                                                    std::make_shared<Bundle>(resources));
    auto list = PresetsList::make(store);
    // The root is shared by the whole process, so it is put back before the expectations, and
    // other tests don't inherit the temporary folder.
    FileManager::defaultManager().setRootForTesting(std::nullopt);
    fs::remove_all(root);
    EXPECT_EQ(list->presets().size(), factoryList().size());
    EXPECT_EQ(list->sortedPresets(), list->presets());  // already in position order
}
