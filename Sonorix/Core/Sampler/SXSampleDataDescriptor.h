#pragma once

#include "SXSampleDescriptor.h"

#include <cstdint>
#include <memory>

// A recording held in memory, borrowed for the duration of the load call.
struct SXSampleDataDescriptor {
    SXSampleDescriptor sampleDescriptor;
    float sampleRate;
    bool isInterleaved;      // channel values of a frame side by side
    int32_t channelCount;
    int32_t sampleCount;     // frames per channel
    float* data;             // channelCount × sampleCount values
    // When set (not interleaved, the same values as data): the loaded recording keeps these, shared with
    // whoever else holds them, instead of a copy of its own.
    std::shared_ptr<float[]> sharedData = nullptr;
};
