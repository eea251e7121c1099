// The plug-in's parameters moved by its host under a held note.
#include "SignalAnalysis.h"
#include "SubhowlPluginSineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

class SubhowlPluginControllerGlideTest : public SubhowlPluginSineFixture {};

// Through a controller learned in the plug-in or through the parameter's control port, 200 changes over a second in
// the host's blocks of 256 frames: no step stands out from the note's own, nor any sudden bend of the wave.
TEST_F(SubhowlPluginControllerGlideTest, AControllerOrAControlPortSweepsAParameterAsSmoothlyAsTheNoteSounds) {
    using namespace SignalAnalysis;
    constexpr double kRate = 48000;
    constexpr uint32_t kBlock = 256;
    constexpr uint8_t kController = 20;
    constexpr int kChanges = 200;
    struct Case {
        P parameter;
        bool byPort;  // else by the learned controller
    };
    const std::vector<Case> cases{{P::volume, false}, {P::volume, true}, {P::cutoff, false}, {P::cutoff, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parameter.identifier() << (c.byPort ? " by port" : " by controller"));
        auto rig = makeRig(kRate);
        ASSERT_TRUE(rig->instance);
        unitOf(*rig).conductor()->parameter(c.parameter)->setMidiControllers({kController});
        rig->controls[portOf(P::modDepth)] = 0;            // the note holds its pitch
        rig->controls[portOf(P::superSustainEnable)] = 1;  // and its level
        rig->controls[portOf(P::volume)] = 1;
        rig->controls[portOf(P::cutoff)] = 1;
        rig->add(0, {0x90, 36, 127});
        auto play = [&](double seconds, const std::function<void(int64_t)>& beforeBlock) {
            std::vector<float> left;
            while (left.size() < std::size_t(seconds * kRate)) {
                if (beforeBlock) beforeBlock(int64_t(left.size()));
                rig->run(kBlock);
                left.insert(left.end(), rig->left.begin(), rig->left.begin() + kBlock);
            }
            return left;
        };
        play(0.3, {});
        const auto own = play(1.5, {});
        int sent = 0;
        const auto moved = play(1.5, [&](int64_t start) {
            for (int64_t at; sent < kChanges && (at = int64_t(sent * kRate / kChanges) - start) < kBlock; ++sent) {
                const auto value = uint8_t(127 - std::lround(127.0 * sent / (kChanges - 1)));
                if (c.byPort)
                    rig->controls[portOf(c.parameter)] = value / 127.0f;
                else
                    rig->add(std::max<int64_t>(0, at), {0xB0, kController, value});
            }
        });
        EXPECT_LT(largestSampleStep(moved), 2 * largestSampleStep(own));
        EXPECT_LT(largestSlopeChange(moved), 2 * largestSlopeChange(own));
        // Heard: at the end of the sweep.
        const auto from = std::size_t(kRate), frames = std::size_t(0.05 * kRate);
        EXPECT_LT(rms(slice(moved, from, frames)), 0.9 * rms(slice(own, from, frames)));
    }
}

}  // namespace
