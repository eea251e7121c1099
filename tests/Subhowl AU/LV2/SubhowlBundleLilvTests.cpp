// The instrument's bundle reads only itself: its resources come from its own folder (also when its library is
// a symbolic link to elsewhere), whatever is missing there is said with its path, and a damaged waveform is
// refused without spoiling the others.
#include "BuildTreePaths.h"
#include "LV2TestHost.h"
#include "MakerAddresses.h"
#include "SignalAnalysis.h"
#include "SubhowlBundleCopy.h"
#include "SubhowlInterfaceHome.h"
#include "SubhowlURI.h"

#include <gtest/gtest.h>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <filesystem>

using namespace SignalAnalysis;

namespace {

constexpr double kBundleRate = 44100;

bool allFinite(const std::vector<float>& samples) {
    return std::ranges::all_of(samples, [](float s) { return std::isfinite(s); });
}

// Plays note 36 on the waveform at `index` for a second.
std::vector<float> playWaveform(LV2TestInstance& synth, float index) {
    synth.setControl("subhowlwaveform", index);
    synth.render(1024);
    synth.noteOn(0, 36, 110);
    auto out = synth.render(std::size_t(kBundleRate));
    synth.noteOff(0, 36);
    synth.render(std::size_t(kBundleRate / 2));
    return out;
}

// Loads the copy in a host of its own, plays each waveform in turn and frees it all; what the plug-in wrote
// to the console meanwhile.
std::string playInCopy(const SubhowlBundleCopy& copy, const std::vector<float>& waveforms,
                       std::vector<std::vector<float>>& outputs) {
    testing::internal::CaptureStderr();
    {
        LV2TestHost host(copy.bundlePath().c_str(), kSubhowlURI);
        EXPECT_NE(host.plugin(), nullptr);
        if (host.plugin()) {
            LV2TestInstance synth(host, kBundleRate);
            EXPECT_TRUE(synth.valid());
            if (synth.valid())
                for (float index : waveforms) outputs.push_back(playWaveform(synth, index));
        }
    }
    return testing::internal::GetCapturedStderr();
}

class SubhowlBundle : public ::testing::Test {
protected:
    // The preset list the instances read, and what they offer hosts, in a home of the test's own.
    static void SetUpTestSuite() { SubhowlInterfaceHome::make(); }
    static void TearDownTestSuite() { SubhowlInterfaceHome::remove(); }
};

}  // namespace

TEST_F(SubhowlBundle, DeclaresAnEmbeddedInterfaceInItsOwnLibraryAndCarriesItsImages) {
    LV2TestHost host(SX_SUBHOWL_BUNDLE, kSubhowlURI);
    ASSERT_NE(host.plugin(), nullptr);
    LilvWorld* world = host.world();
    LilvUIs* uis = lilv_plugin_get_uis(host.plugin());
    ASSERT_NE(uis, nullptr);
    ASSERT_EQ(lilv_uis_size(uis), 1u);
    const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
    LilvNode* x11 = lilv_new_uri(world, LV2_UI__X11UI);
    EXPECT_TRUE(lilv_ui_is_a(ui, x11));
    // The plug-in's own library: a second one would carry a second framework.
    EXPECT_STREQ(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)),
                 lilv_node_as_uri(lilv_plugin_get_library_uri(host.plugin())));
    auto declares = [&](const char* predicate, const char* object) {
        LilvNode* p = lilv_new_uri(world, predicate);
        LilvNode* o = lilv_new_uri(world, object);
        const bool found = lilv_world_ask(world, lilv_ui_get_uri(ui), p, o);
        lilv_node_free(o);
        lilv_node_free(p);
        return found;
    };
    EXPECT_TRUE(declares(LV2_CORE__requiredFeature, LV2_UI__parent));
    EXPECT_TRUE(declares(LV2_CORE__requiredFeature, LV2_INSTANCE_ACCESS_URI));
    EXPECT_TRUE(declares(LV2_CORE__optionalFeature, LV2_UI__resize));
    EXPECT_TRUE(declares(LV2_CORE__extensionData, LV2_UI__idleInterface));
    lilv_node_free(x11);
    lilv_uis_free(uis);
    for (const char* image : {"knob02_1.png", "knob02_64.png", "toggleswitch_on.png", "yellow_on.png", "hamburger.png"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(SX_SUBHOWL_BUNDLE) / image)) << image;
}

// Hosts name a plug-in's maker from its bundle ("by Unknown" when it names none).
TEST_F(SubhowlBundle, NamesItsMaker) {
    LV2TestHost host(SX_SUBHOWL_BUNDLE, kSubhowlURI);
    ASSERT_NE(host.plugin(), nullptr);
    LilvNode* maker = lilv_plugin_get_author_name(host.plugin());
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(std::string(lilv_node_as_string(maker)), MakerAddresses::makerName());
    lilv_node_free(maker);
}

TEST_F(SubhowlBundle, PlaysTheWavesOfItsOwnFolderAlsoThroughALinkedLibrary) {
    // The bundle's one waveform says note 36 but holds 98 Hz: heard, it can only come from this bundle.
    for (bool libraryAsLink : {false, true}) {
        SCOPED_TRACE(libraryAsLink ? "library linked" : "library copied");
        SubhowlBundleCopy copy({.libraryAsLink = libraryAsLink, .waves = {{"01 Odd NOTE 36.wav", SubhowlBundleCopy::tone(98)}}});
        std::vector<std::vector<float>> outputs;
        const auto console = playInCopy(copy, {0}, outputs);
        ASSERT_EQ(outputs.size(), 1u);
        const auto& out = outputs[0];
        EXPECT_EQ(console.find("missing"), std::string::npos) << console;
        EXPECT_NEAR(dominantFrequency(slice(out, 8192, 16384), kBundleRate), 98, 2);
    }
}

TEST_F(SubhowlBundle, AMissingListAndWavesAreSaidWithTheirPathsAndNothingElseIsPlayed) {
    SubhowlBundleCopy copy({.factoryList = false, .assets = false});
    std::vector<std::vector<float>> outputs;
    const auto console = playInCopy(copy, {0}, outputs);
    ASSERT_EQ(outputs.size(), 1u);
    const auto& out = outputs[0];
    EXPECT_NE(console.find((copy.bundle() / "subSubhowl.json").string()), std::string::npos) << console;
    EXPECT_NE(console.find((copy.bundle() / "Subhowl_Assets").string()), std::string::npos) << console;
    EXPECT_TRUE(isSilent(out)) << "played waves from outside the bundle";
}

TEST_F(SubhowlBundle, AWaveWithNotANumberIsRefusedWithALogLineWhileTheOthersPlayClean) {
    auto poisoned = SubhowlBundleCopy::tone(65.41);
    for (std::size_t i = 1000; i < 1100; ++i) poisoned[i] = NAN;
    SubhowlBundleCopy copy({.waves = {{"01 Bad NOTE 36.wav", poisoned},
                                      {"02 Good NOTE 36.wav", SubhowlBundleCopy::tone(65.41)}}});
    std::vector<std::vector<float>> outputs;
    const auto console = playInCopy(copy, {0, 1, 0}, outputs);
    ASSERT_EQ(outputs.size(), 3u);
    const auto &refused = outputs[0], &good = outputs[1], &again = outputs[2];
    EXPECT_NE(console.find("01 Bad NOTE 36.wav is refused"), std::string::npos) << console;
    for (const auto* out : {&refused, &good, &again}) EXPECT_TRUE(allFinite(*out));
    EXPECT_TRUE(isSilent(refused));
    EXPECT_NEAR(dominantFrequency(slice(good, 8192, 16384), kBundleRate), 65.41, 1);
    EXPECT_GT(rms(slice(good, 8192, 16384)), 0.01);
}
