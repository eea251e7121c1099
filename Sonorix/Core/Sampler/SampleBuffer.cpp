/*
 * Gives a recording its own or shared sample storage and resets its play positions; a failed init
 * leaves zero counts, so setData ignores every write.
 */
#include "SampleBuffer.h"

#include <cstddef>
#include <new>

namespace SonorixCore {

bool SampleBuffer::init(float rate, int channels, int frames) { return init(rate, channels, frames, nullptr); }

bool SampleBuffer::init(float rate, int channels, int frames, std::shared_ptr<float[]> sharedSamples) {
    samples.reset();
    sampleRate = rate;
    channelCount = 0;
    sampleCount = 0;
    startPoint = 0.0f;
    loopStartPoint = 0.0f;
    // An end before the start makes a voice finish at its first frame.
    endPoint = loopEndPoint = -1.0f;
    if (channels < 0 || frames < 0) return false;
    // Widened before multiplying, as 2 channels of 1.5 billion frames would overflow int.
    const std::size_t count = std::size_t(channels) * std::size_t(frames);
    if (count > 0 && sharedSamples) {
        samples = std::move(sharedSamples);
    } else if (count > 0) {
        samples.reset(new (std::nothrow) float[count]);
        if (!samples) return false;
    }
    channelCount = channels;
    sampleCount = frames;
    // The last frame is inclusive: 100 frames end at 99, none at -1.
    endPoint = loopEndPoint = float(frames - 1);
    return true;
}

void SampleBuffer::setData(unsigned index, float value) {
    if (std::size_t(index) < std::size_t(channelCount) * std::size_t(sampleCount)) samples[index] = value;
}

} // namespace SonorixCore
