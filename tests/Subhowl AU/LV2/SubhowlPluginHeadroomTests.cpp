// Headroom: what one loud note of each tuned waveform, and of each factory preset, peaks at on the plug-in's
// outputs. A player's card clips whatever passes full scale, so a new instance keeps a decibel below it.
#include "AudioConstants.h"
#include "BuildTreePaths.h"
#include "SignalAnalysis.h"
#include "SubhowlPluginFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

using P = BaseParameter;

class SubhowlPluginHeadroomTest : public SubhowlPluginFixture {
protected:
    static constexpr double kRate = 48000;
    static constexpr uint32_t kBlock = 256;

    static std::size_t portOf(P which) {
        const auto& order = BaseParameter::parameterOrder();
        return std::size_t(std::find(order.begin(), order.end(), which) - order.begin());
    }

    // The largest sample of either output over a note's attack and a second of its held sound, then its release.
    static double notePeak(LV2InstanceRig& rig, uint8_t note, uint8_t velocity) {
        double peak = 0;
        auto play = [&](double seconds) {
            for (int frames = 0; frames < seconds * kRate; frames += kBlock) {
                rig.run(kBlock);
                peak = std::max({peak, SignalAnalysis::peak(rig.left.data(), kBlock),
                                 SignalAnalysis::peak(rig.right.data(), kBlock)});
            }
        };
        rig.add(0, {0x90, note, velocity});
        play(1.5);
        rig.add(0, {0x80, note, 0});
        play(1.0);
        return peak;
    }

    // The loudest of a low, a middle and a high bass note; a negative volume leaves a new instance's.
    static double wavePeak(std::size_t waveform, float volume, uint8_t velocity) {
        auto rig = makeRig(kRate);
        if (!rig->instance) return NAN;
        rig->controls[portOf(P::waveform)] = float(waveform);
        if (volume >= 0) rig->controls[portOf(P::volume)] = volume;
        rig->run(kBlock);  // the controls taken over
        double peak = 0;
        for (uint8_t note : {24, 36, 48, 60, 72}) peak = std::max(peak, notePeak(*rig, note, velocity));
        return peak;
    }

    static bool report() { return std::getenv("SX_REPORT_HEADROOM") != nullptr; }
};

TEST_F(SubhowlPluginHeadroomTest, EveryWaveformAtANewInstancesVolumePeaksBelowMinusOneDecibelAtFullVelocity) {
    const double ceiling = std::pow(10.0, -1.0 / 20);
    const std::size_t count = AudioConstants::soundPaths().size();
    ASSERT_GE(count, 8u);
    for (std::size_t waveform = 0; waveform < count; ++waveform) {
        SCOPED_TRACE(testing::Message() << "waveform " << waveform + 1);
        const double loud = wavePeak(waveform, -1, 127);
        EXPECT_LT(loud, ceiling);
        EXPECT_GT(loud, 0.25) << "a waveform this soft would not be heard beside the others";
        if (report())
            std::cout << "waveform " << waveform + 1 << ": velocity 127 " << loud << ", velocity 100 "
                      << wavePeak(waveform, -1, 100) << ", full volume " << wavePeak(waveform, 1, 127) << "\n";
    }
}

TEST_F(SubhowlPluginHeadroomTest, EveryFactoryPresetStaysWithinFullScaleAtFullVelocity) {
    std::ifstream file(std::string(SX_SOURCE_DIR) + "/Assets/subSubhowl.json");
    const auto presets = nlohmann::json::parse(file, nullptr, false);
    ASSERT_TRUE(presets.is_array());
    ASSERT_FALSE(presets.empty());
    for (const auto& preset : presets) {
        SCOPED_TRACE(preset.value("name", ""));
        auto rig = makeRig(kRate);
        ASSERT_TRUE(rig->instance);
        ASSERT_TRUE(unitOf(*rig).loadPresetRecord(preset));
        rig->run(kBlock);
        for (uint8_t note : {24, 36, 48}) {
            const double loud = notePeak(*rig, note, 127);
            EXPECT_LT(loud, 1.0) << "note " << int(note);
            if (report())
                std::cout << "preset " << preset.value("name", "") << " note " << int(note) << ": " << loud << "\n";
        }
    }
}

// Levelling the waves must not take their character. The formant bass's partials meet in one sharp pulse a period
// that rings the filter, as a voice's glottis rings its formants: through "Formant Talker" a held note's peak
// stands 21 to 24 dB over its RMS. The same spectrum with its partials' phases spread stands only 14 to 16 dB
// over it and sounds as a smeared chirp instead.
TEST_F(SubhowlPluginHeadroomTest, FormantTalkerKeepsThePulseItsFilterRingsOn) {
    std::ifstream file(std::string(SX_SOURCE_DIR) + "/Assets/subSubhowl.json");
    const auto presets = nlohmann::json::parse(file, nullptr, false);
    ASSERT_TRUE(presets.is_array());
    const auto talker = std::find_if(presets.begin(), presets.end(),
                                     [](const auto& preset) { return preset.value("name", "") == "Formant Talker"; });
    ASSERT_NE(talker, presets.end());
    auto rig = makeRig(kRate);
    ASSERT_TRUE(rig->instance);
    ASSERT_TRUE(unitOf(*rig).loadPresetRecord(*talker));
    rig->run(kBlock);
    for (uint8_t note : {24, 36, 48}) {
        SCOPED_TRACE(testing::Message() << "note " << int(note));
        std::vector<float> held;
        rig->add(0, {0x90, note, 127});
        while (held.size() < std::size_t(kRate)) {
            rig->run(kBlock);
            held.insert(held.end(), rig->left.begin(), rig->left.begin() + kBlock);
        }
        rig->add(0, {0x80, note, 0});
        for (int frames = 0; frames < kRate; frames += kBlock) rig->run(kBlock);
        const double crest = SignalAnalysis::decibels(SignalAnalysis::peak(held.data(), held.size())) -
                             SignalAnalysis::decibels(SignalAnalysis::rms(held.data(), held.size()));
        EXPECT_GT(crest, 19.0);
    }
}

// Not a check: a measurement to run by hand when the waveforms change, to see that a change of level kept every
// factory preset's sound. For notes 24, 36 and 48 at velocity 127 it prints the peak, the RMS of the first held
// second and of the steady tone after the waveform's attack, and the steady tone's first eight harmonics, in dBFS.
// SX_TONE_ASSETS=<folder> plays another assets bundle (for example one with an earlier generator's waveforms), so
// that two runs compare.
//   subhowl_au_tests --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_FactoryPresetTones*'
TEST_F(SubhowlPluginHeadroomTest, DISABLED_FactoryPresetTones) {
    if (const char* folder = std::getenv("SX_TONE_ASSETS")) {
        Bundle::unregisterAll();
        Bundle::registerBundle(Bundle::atPath(folder));
    }
    std::ifstream file(std::string(SX_SOURCE_DIR) + "/Assets/subSubhowl.json");
    const auto presets = nlohmann::json::parse(file, nullptr, false);
    ASSERT_TRUE(presets.is_array());
    // At note 24 the 36-note waveforms play at half speed: their attack, 0.75 s, lasts 1.5 s.
    const std::size_t held = std::size_t(2.5 * kRate), steadyFrom = std::size_t(1.6 * kRate);
    for (const auto& preset : presets) {
        auto rig = makeRig(kRate);
        ASSERT_TRUE(rig->instance);
        ASSERT_TRUE(unitOf(*rig).loadPresetRecord(preset));
        rig->run(kBlock);
        for (uint8_t note : {24, 36, 48}) {
            std::vector<float> out;
            rig->add(0, {0x90, note, 127});
            while (out.size() < held) {
                rig->run(kBlock);
                out.insert(out.end(), rig->left.begin(), rig->left.begin() + kBlock);
            }
            rig->add(0, {0x80, note, 0});
            for (int frames = 0; frames < kRate; frames += kBlock) rig->run(kBlock);  // the release, and silence

            const auto steady = SignalAnalysis::slice(out, steadyFrom, held - steadyFrom);
            const double expected = 440.0 * std::pow(2.0, (note - 69) / 12.0);
            const double f0 = SignalAnalysis::dominantFrequency(steady, kRate, 0.8 * expected, 1.2 * expected);
            std::cout << "tone \"" << preset.value("name", "") << "\" " << int(note) << " peak "
                      << SignalAnalysis::decibels(SignalAnalysis::peak(out.data(), out.size())) << " held "
                      << SignalAnalysis::decibels(SignalAnalysis::rms(out.data(), std::size_t(kRate))) << " steady "
                      << SignalAnalysis::decibels(SignalAnalysis::rms(steady)) << " harmonics";
            for (int k = 1; k <= 8; ++k)
                std::cout << " " << SignalAnalysis::decibels(SignalAnalysis::toneAmplitude(steady, k * f0, kRate));
            std::cout << "\n";
        }
    }
}

}  // namespace
