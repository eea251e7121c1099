// The instrument's bundle reads only itself: its resources come from its own folder (also when its library is
// a symbolic link to elsewhere), whatever is missing there is said with its path, and a damaged waveform is
// refused without spoiling the others.
#include "LV2TestHost.h"
#include "SignalAnalysis.h"
#include "SubhowlBundleCopy.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SignalAnalysis;

namespace {

constexpr const char* kSubhowlURI = "urn:subhowl:instrument";
constexpr double kRate = 44100;

bool allFinite(const std::vector<float>& samples) {
    return std::ranges::all_of(samples, [](float s) { return std::isfinite(s); });
}

// Plays note 36 on the waveform at `index` for a second.
std::vector<float> playWaveform(LV2TestInstance& synth, float index) {
    synth.setControl("subhowlwaveform", index);
    synth.render(1024);
    synth.noteOn(0, 36, 110);
    auto out = synth.render(std::size_t(kRate));
    synth.noteOff(0, 36);
    synth.render(std::size_t(kRate / 2));
    return out;
}

}  // namespace

TEST(SubhowlBundle, PlaysTheWavesOfItsOwnFolderAlsoThroughALinkedLibrary) {
    // The bundle's one waveform says note 36 but holds 98 Hz: heard, it can only come from this bundle.
    for (bool libraryAsLink : {false, true}) {
        SCOPED_TRACE(libraryAsLink ? "library linked" : "library copied");
        SubhowlBundleCopy copy({.libraryAsLink = libraryAsLink, .waves = {{"01 Odd NOTE 36.wav", SubhowlBundleCopy::tone(98)}}});
        testing::internal::CaptureStderr();
        std::vector<float> out;
        {
            LV2TestHost host(copy.bundlePath().c_str(), kSubhowlURI);
            ASSERT_NE(host.plugin(), nullptr);
            LV2TestInstance synth(host, kRate);
            ASSERT_TRUE(synth.valid());
            out = playWaveform(synth, 0);
        }
        const auto console = testing::internal::GetCapturedStderr();
        EXPECT_EQ(console.find("missing"), std::string::npos) << console;
        EXPECT_NEAR(dominantFrequency(slice(out, 8192, 16384), kRate), 98, 2);
    }
}

TEST(SubhowlBundle, AMissingListAndWavesAreSaidWithTheirPathsAndNothingElseIsPlayed) {
    SubhowlBundleCopy copy({.factoryList = false, .assets = false});
    testing::internal::CaptureStderr();
    std::vector<float> out;
    {
        LV2TestHost host(copy.bundlePath().c_str(), kSubhowlURI);
        ASSERT_NE(host.plugin(), nullptr);
        LV2TestInstance synth(host, kRate);
        ASSERT_TRUE(synth.valid());
        out = playWaveform(synth, 0);
    }
    const auto console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find((copy.bundle() / "subSubhowl.json").string()), std::string::npos) << console;
    EXPECT_NE(console.find((copy.bundle() / "Subhowl_Assets").string()), std::string::npos) << console;
    EXPECT_TRUE(isSilent(out)) << "played waves from outside the bundle";
}

TEST(SubhowlBundle, AWaveWithNotANumberIsRefusedWithALogLineWhileTheOthersPlayClean) {
    auto poisoned = SubhowlBundleCopy::tone(65.41);
    for (std::size_t i = 1000; i < 1100; ++i) poisoned[i] = NAN;
    SubhowlBundleCopy copy({.waves = {{"01 Bad NOTE 36.wav", poisoned},
                                      {"02 Good NOTE 36.wav", SubhowlBundleCopy::tone(65.41)}}});
    testing::internal::CaptureStderr();
    std::vector<float> refused, good, again;
    {
        LV2TestHost host(copy.bundlePath().c_str(), kSubhowlURI);
        LV2TestInstance synth(host, kRate);
        ASSERT_TRUE(synth.valid());
        refused = playWaveform(synth, 0);
        good = playWaveform(synth, 1);
        again = playWaveform(synth, 0);
    }
    const auto console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("01 Bad NOTE 36.wav is refused"), std::string::npos) << console;
    for (const auto* out : {&refused, &good, &again}) EXPECT_TRUE(allFinite(*out));
    EXPECT_TRUE(isSilent(refused));
    EXPECT_NEAR(dominantFrequency(slice(good, 8192, 16384), kRate), 65.41, 1);
    EXPECT_GT(rms(slice(good, 8192, 16384)), 0.01);
}
