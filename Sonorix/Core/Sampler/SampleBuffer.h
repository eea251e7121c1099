#pragma once

#include <memory>

namespace SonorixCore {

// One recording's frames, one channel after the other, with the positions a voice plays between.
struct SampleBuffer {
    SampleBuffer() = default;
    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;
    ~SampleBuffer() = default;

    // Allocates channelCount × sampleCount values (contents undefined until written) and resets the positions
    // to the whole recording. Returns false, leaving the buffer empty, when the memory is not available.
    bool init(float sampleRate, int channelCount, int sampleCount);
    // The same, holding values that others share (channel after channel, channelCount × sampleCount of them)
    // instead of its own; they must not change while any buffer holds them.
    bool init(float sampleRate, int channelCount, int sampleCount, std::shared_ptr<float[]> sharedSamples);
    // Writes one value; an index past the buffer is ignored.
    void setData(unsigned index, float value);

    // Shared: read-only recordings loaded once are held by every buffer (of every sampler) that plays them.
    std::shared_ptr<float[]> samples;
    float sampleRate = 0.0f;
    int channelCount = 0;
    int sampleCount = 0;
    float startPoint = 0.0f;
    float endPoint = 0.0f;
    bool isLooping = false;
    float loopStartPoint = 0.0f;
    float loopEndPoint = 0.0f;
    float noteFrequency = 0.0f;
    int noteNumber = 0;
};

} // namespace SonorixCore
