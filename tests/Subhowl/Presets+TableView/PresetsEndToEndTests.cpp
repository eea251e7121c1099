// A sound shaped with the knobs and saved under a new name is in the stored list of a fresh process, and loading
// it there renders the same sound. The test runs its own binary again for the second process.
#include <gtest/gtest.h>

#include "../Screens/Panels/PresetsScreenFixture.h"
#include "PresetsListStore.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using P = BaseParameter;
constexpr const char* childHomeVariable = "SX_PRESETS_END_TO_END_HOME";
constexpr const char* savedName = "My Growl";
constexpr const char* childRender = "child-render.f32";

class PresetsEndToEndTests : public PresetsScreenFixture {
protected:
    std::vector<float> playNote() {
        startRendering();
        conductor->noteOn(36, 100, 0);
        return render(0.5);
    }
};

TEST_F(PresetsEndToEndTests, ASoundSavedUnderANewNameSoundsTheSameInAFreshProcess) {
    show({"Init"});
    load("Init");
    for (const auto& [which, value] : std::vector<std::pair<BaseParameter, float>>{
             {P::cutoff, 0.35f}, {P::resonance, 0.4f}, {P::attack, 0.05f}, {P::distortEnable, 1.0f},
             {P::distortAmount, 0.7f}, {P::modDepth, 0.6f}})
        set(which, value);
    screen->savePreset(savedName, false);
    const auto here = playNote();

    // The child runs its one test whatever batch of tests this one runs in.
    const std::string command = std::string("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX ") + childHomeVariable +
                                "='" + home.string() + "' '" +
                                std::filesystem::read_symlink("/proc/self/exe").string() + "'" +
                                " --gtest_filter=PresetsEndToEndTests.TheOtherProcessLoadsTheStoredPreset > '" +
                                (home / "child.log").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream log(home / "child.log");
    std::ostringstream logText;
    logText << log.rdbuf();
    ASSERT_EQ(status, 0) << logText.str();
    std::ifstream in(home / childRender, std::ios::binary);
    std::vector<float> there(here.size());
    in.read(reinterpret_cast<char*>(there.data()), std::streamsize(there.size() * sizeof(float)));
    ASSERT_EQ(in.gcount(), std::streamsize(here.size() * sizeof(float)));
    float peak = 0, largest = 0;
    for (std::size_t i = 0; i < here.size(); ++i) {
        peak = std::max(peak, std::abs(here[i]));
        largest = std::max(largest, std::abs(here[i] - there[i]));
    }
    EXPECT_GT(peak, 0.01f);
    EXPECT_LE(largest, 1e-5f);
}

// The second process of the test above; skipped when run on its own.
TEST_F(PresetsEndToEndTests, TheOtherProcessLoadsTheStoredPreset) {
    const char* parentHome = std::getenv(childHomeVariable);
    if (!parentHome) {
        GTEST_SKIP() << "runs as the second process of the end-to-end test";
    }
    FileManager::defaultManager().setRootForTesting(std::filesystem::path(parentHome));
    auto list = PresetsList::make(std::make_shared<PresetsListStore>(AppGroup::sharedContainer()));
    std::shared_ptr<SubhowlPreset> saved;
    for (const auto& preset : list->sortedPresets())
        if (preset->name() == savedName) saved = preset;
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(list->sortedPresets().back(), saved);
    conductor = Conductor::make();
    conductor->setPresetsList(list);
    conductor->loadPreset(saved, false);
    const auto samples = playNote();
    std::ofstream out(std::filesystem::path(parentHome) / childRender, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * sizeof(float)));
    ASSERT_TRUE(bool(out));
}

}  // namespace
