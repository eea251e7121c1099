// All Sound Off from a host: the sound ends at the message's frame, within a few milliseconds and without a click.
#include "SignalAnalysis.h"
#include "SubhowlPluginSineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class SubhowlPluginAllSoundOffTest : public SubhowlPluginSineFixture {};

// A held note, then All Sound Off at a frame inside a block: the note sounds on up to that frame, falls silent
// within milliseconds, and moves from one sample to the next no more than twice as far as the held note does (a cut
// in one step moves sixty times as far).
TEST_F(SubhowlPluginAllSoundOffTest, TheSoundFadesOutFromTheMessagesFrameWithoutAStep) {
    using namespace SignalAnalysis;
    constexpr double kRate = 48000;
    constexpr uint32_t kBlock = 1024;
    constexpr uint32_t kAt = 700;
    auto rig = makeRig(kRate);
    ASSERT_TRUE(rig->instance);
    rig->controls[portOf(P::modDepth)] = 0;            // the note holds its pitch
    rig->controls[portOf(P::superSustainEnable)] = 1;  // and its level
    rig->controls[portOf(P::release)] = 0.5f;          // a release would still sound long after the message
    rig->add(0, {0x90, 36, 127});
    std::vector<float> held;
    for (int block = 0; block < 24; ++block) {
        rig->run(kBlock);
        held.insert(held.end(), rig->left.begin(), rig->left.begin() + kBlock);
    }
    const auto own = slice(held, held.size() / 2, held.size() / 2);
    ASSERT_GT(peak(own), 0.05);

    rig->add(kAt, {0xB0, 120, 0});
    std::vector<float> after;
    for (int block = 0; block < 3; ++block) {
        rig->run(kBlock);
        after.insert(after.end(), rig->left.begin(), rig->left.begin() + kBlock);
    }
    std::vector<float> joined(held.end() - 64, held.end());
    joined.insert(joined.end(), after.begin(), after.end());
    EXPECT_LT(largestSampleStep(joined), 2 * largestSampleStep(own));
    // Half a period before the message the note still peaks as it did; 40 ms after it, when a release would still
    // sound, what the effects held of it has died away too.
    const std::size_t halfPeriod = std::size_t(kRate / 65.4 / 2);
    EXPECT_GT(peak(slice(after, kAt - halfPeriod, halfPeriod)), 0.7 * peak(own));
    const std::size_t silentFrom = kAt + std::size_t(0.04 * kRate);
    EXPECT_LT(peak(slice(after, silentFrom, after.size() - silentFrom)), 1e-4);
}

}  // namespace
