#pragma once

#include "CoreAudioTypes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// The buffers a stereo kernel renders with in one call: as many channels as both the kernel's count and the
// output list allow, an input channel the list lacks reading as silence. A kernel that works on the first two
// channels asks stereo() before it touches the second, so a one-channel stream never reaches a second buffer.
class SXStereoChannels {
public:
    SXStereoChannels(AudioBufferList* in, AudioBufferList* out, int32_t channelCount)
        : in_(in), out_(out), inputs_(in ? in->mNumberBuffers : 0),
          channels_(out ? std::min<uint32_t>(uint32_t(std::max(channelCount, 0)), out->mNumberBuffers) : 0) {}

    bool valid() const { return channels_ > 0; }
    bool stereo() const { return channels_ >= 2; }
    uint32_t channels() const { return channels_; }

    float in(uint32_t channel, uint32_t frame) const {
        const float* data = input(channel);
        return data ? data[frame] : 0.0f;
    }
    float& out(uint32_t channel, uint32_t frame) const { return static_cast<float*>(out_->mBuffers[channel].mData)[frame]; }

    // Copies the frames of every channel from the input into the output memory given; an output buffer with no
    // memory is pointed at the input's instead (or stays without memory when there is no input either).
    void passAll(uint32_t offset, uint32_t frames) const { pass(0, offset, frames); }
    // The same from the third channel on.
    void passFromThird(uint32_t offset, uint32_t frames) const { pass(2, offset, frames); }

private:
    const float* input(uint32_t channel) const {
        return channel < inputs_ ? static_cast<const float*>(in_->mBuffers[channel].mData) : nullptr;
    }
    void pass(uint32_t first, uint32_t offset, uint32_t frames) const {
        for (uint32_t c = first; c < channels_; ++c) {
            AudioBuffer& buffer = out_->mBuffers[c];
            const float* source = input(c);
            if (!buffer.mData) {
                if (source) buffer = in_->mBuffers[c];
                continue;
            }
            float* target = static_cast<float*>(buffer.mData) + offset;
            if (!source)
                std::memset(target, 0, frames * sizeof(float));
            else if (source + offset != target)
                std::memmove(target, source + offset, frames * sizeof(float));
        }
    }

    AudioBufferList* in_;
    AudioBufferList* out_;
    uint32_t inputs_;
    uint32_t channels_;
};
