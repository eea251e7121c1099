/*
 * Pulls audio out of an engine block by block and gathers it into one vector a side. The engine
 * must already be in manual rendering mode and running, and the format needs at least two
 * channels, since the first two are read.
 */
#pragma once

#include "AVAudioEngine.h"
#include "AVAudioPCMBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

// Renders an engine in offline manual rendering (stereo, cycles of up to `block` frames) and returns both sides.
inline std::pair<std::vector<float>, std::vector<float>> renderStereoOffline(AVAudioEngine& engine,
                                                                             const AVAudioFormat& format,
                                                                             std::size_t frames,
                                                                             AVAudioFrameCount block = 512) {
    auto buffer = AVAudioPCMBuffer::make(format, block);
    std::vector<float> left, right;
    while (left.size() < frames) {
        // The last block is cut to what remains: 1200 frames at the default size render as 512,
        // 512 and 176. `block` must be above 0 or the loop makes no progress.
        auto n = AVAudioFrameCount(std::min<std::size_t>(block, frames - left.size()));
        // A failed render marks the test as failed but doesn't stop the loop, so both sides still
        // come back `frames` long.
        EXPECT_EQ(engine.renderOffline(n, *buffer), AVAudioEngineManualRenderingStatus::success);
        left.insert(left.end(), buffer->floatChannelData()[0], buffer->floatChannelData()[0] + n);
        right.insert(right.end(), buffer->floatChannelData()[1], buffer->floatChannelData()[1] + n);
    }
    return {left, right};
}
