#pragma once

#include "SXSampleDescriptor.h"

#include <cstdint>

// A recording held in memory, borrowed for the duration of the load call.
struct SXSampleDataDescriptor {
    SXSampleDescriptor sampleDescriptor;
    float sampleRate;
    bool isInterleaved;      // channel values of a frame side by side
    int32_t channelCount;
    int32_t sampleCount;     // frames per channel
    float* data;             // channelCount × sampleCount values
};
