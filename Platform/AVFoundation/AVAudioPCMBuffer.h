#pragma once

#include "AVAudioFormat.h"
#include "CoreAudioTypes.h"

#include <memory>
#include <optional>
#include <vector>

// PCM samples in a format, with room for `frameCapacity` frames; `frameLength` of them are valid.
class AVAudioPCMBuffer {
public:
    // None for an empty format, a capacity of 0 or one too large to hold (more than 4 GB).
    static std::shared_ptr<AVAudioPCMBuffer> make(const AVAudioFormat& format, AVAudioFrameCount frameCapacity);
    // Tests: buffers of more bytes than this are refused as too large to hold (none: 4 GB again), as on a machine
    // short of memory.
    static void setMostBytesForTesting(std::optional<std::size_t> bytes);

    const AVAudioFormat& format() const { return format_; }
    AVAudioFrameCount frameCapacity() const { return capacity_; }
    AVAudioFrameCount frameLength() const { return length_; }
    // Raises the platform exception for a length above the capacity. Updates the buffers' byte sizes.
    void setFrameLength(AVAudioFrameCount length);
    // Samples between two frames of one channel: 1 deinterleaved, the channel count interleaved.
    std::size_t stride() const { return format_.isInterleaved() ? format_.channelCount() : 1; }

    // One pointer per channel (interleaved: only the first); null when the samples are not of that type.
    float* const* floatChannelData() const;
    int16_t* const* int16ChannelData() const;
    int32_t* const* int32ChannelData() const;

    const AudioBufferList* audioBufferList() const { return list_.list(); }
    // The list to hand to render calls; a callee may change its sizes and pointers.
    AudioBufferList* mutableAudioBufferList() { return mutableList_.list(); }

private:
    AVAudioPCMBuffer() = default;
    void updateLists();

    AVAudioFormat format_;
    AVAudioFrameCount capacity_ = 0;
    AVAudioFrameCount length_ = 0;
    std::vector<std::byte> storage_;
    std::vector<void*> channels_;
    AudioBufferListStorage list_;
    AudioBufferListStorage mutableList_;
};
