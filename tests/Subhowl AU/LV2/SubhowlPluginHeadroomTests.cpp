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

}  // namespace
