#pragma once

#include "AUAudioUnit.h"

#include <algorithm>

// The pull a unit with an input clock of its own hands its resampler or vocoder: `count` input frames from
// `sampleTime`, the render call's timestamp otherwise, telling whether the input was silence.
inline auto ownClockPull(const AURenderPullInputBlock& pull, const AudioTimeStamp& timestamp) {
    return [&pull, &timestamp](double sampleTime, uint32_t count, AudioBufferList* in, bool* silent) {
        AudioTimeStamp inputTime = timestamp;
        inputTime.mSampleTime = sampleTime;
        AudioUnitRenderActionFlags inputFlags = 0;
        const OSStatus pulled = pull(&inputFlags, &inputTime, count, 0, in);
        *silent = (inputFlags & kAudioUnitRenderAction_OutputIsSilence) != 0;
        return pulled;
    };
}

// After such a pull into `keep` (channel c's memory the list was pointed at): the frames kept there for later
// calls, copied in when the pull left them elsewhere, and exact zeros when it said silence.
inline void keepPulled(const AudioBufferList* list, uint32_t c, float* keep, uint32_t count, bool silent) {
    const auto* given = static_cast<const float*>(list->mBuffers[c].mData);
    if (silent || !given)
        std::fill_n(keep, count, 0.0f);
    else if (given != keep)
        std::copy_n(given, count, keep);
}
