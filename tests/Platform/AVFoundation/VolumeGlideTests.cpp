#include "VolumeGlide.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The gains of `frames` frames in cycles of `cycle` frames, as the render graph applies them.
std::vector<float> glideGains(VolumeGlide& glide, float target, uint32_t rampFrames, uint32_t frames, uint32_t cycle) {
    std::vector<float> out;
    while (out.size() < frames) {
        const auto c = glide.advance(target, rampFrames, cycle);
        for (uint32_t f = 0; f < cycle; ++f) out.push_back(f < c.glidingFrames ? c.first + c.step * float(f + 1) : c.settled);
    }
    return out;
}

TEST(VolumeGlide, ANewTargetIsReachedInAStraightLineAcrossCyclesAndTheFirstIsTakenAtOnce) {
    VolumeGlide glide;
    EXPECT_EQ(glideGains(glide, 0.5f, 8, 4, 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));  // nothing to glide from
    // From 0.5 to 0.9 over 8 frames, in cycles of 3: 0.05 a frame, then held.
    const auto up = glideGains(glide, 0.9f, 8, 12, 3);
    for (std::size_t f = 0; f < 8; ++f) EXPECT_NEAR(up[f], 0.5f + 0.05f * float(f + 1), 1e-6f) << f;
    for (std::size_t f = 8; f < 12; ++f) EXPECT_EQ(up[f], 0.9f) << f;
    // A target changed halfway glides on from where the gain is.
    glideGains(glide, 0.1f, 8, 4, 4);  // 0.9 -> 0.5 after four frames
    const auto back = glideGains(glide, 0.9f, 8, 8, 4);
    EXPECT_NEAR(back[0], 0.5f + 0.05f, 1e-6f);
    EXPECT_NEAR(back[7], 0.9f, 1e-6f);
    // No ramp: at once.
    EXPECT_EQ(glideGains(glide, 0.3f, 0, 2, 2), (std::vector<float>{0.3f, 0.3f}));
}

}  // namespace
