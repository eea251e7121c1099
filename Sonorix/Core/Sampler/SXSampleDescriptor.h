#pragma once

#include <cstdint>

// One recording as the node layer describes it to the sampler core. Plain record: filled by the caller,
// read by the core, never kept.
struct SXSampleDescriptor {
    int32_t noteNumber;          // note at which the recording sounds at its own pitch (simple key map)
    float noteFrequency;         // Hz at which the recording sounds at its own pitch (playback rate)
    int32_t minimumNoteNumber;   // key range of the full key map
    int32_t maximumNoteNumber;
    int32_t minimumVelocity;     // velocity range; a negative bound means no range
    int32_t maximumVelocity;
    bool isLooping;
    float loopStartPoint;        // a fraction of the end point when at most 1, else a frame index
    float loopEndPoint;          // 0 means the last frame; otherwise as the loop start
    float startPoint;            // first frame to play when above 0
    float endPoint;              // last frame to play when above 0
};
