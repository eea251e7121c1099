#pragma once

#include "AUAudioUnit.h"

#include <optional>
#include <vector>

// Renders an allocated unit directly, as a host does, into two channels of its own, with sample-time-only stamps
// (or stamps of both clocks when a host time is given) and no input.
struct DirectUnitRender {
    std::shared_ptr<AUAudioUnit> unit;
    std::vector<float> left = std::vector<float>(4096), right = std::vector<float>(4096);
    AudioBufferListStorage list{2};

    OSStatus operator()(double sampleTime, UInt32 frames, std::optional<uint64_t> hostTime = std::nullopt) {
        list.list()->mBuffers[0] = {1, frames * 4, left.data()};
        list.list()->mBuffers[1] = {1, frames * 4, right.data()};
        AudioTimeStamp ts;
        ts.mSampleTime = sampleTime;
        ts.mFlags = kAudioTimeStampSampleTimeValid;
        if (hostTime) {
            ts.mHostTime = *hostTime;
            ts.mFlags |= kAudioTimeStampHostTimeValid;
        }
        AudioUnitRenderActionFlags flags = 0;
        return unit->renderBlock()(&flags, &ts, frames, 0, list.list(), nullptr);
    }
};
