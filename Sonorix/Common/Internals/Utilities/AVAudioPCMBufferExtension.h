#pragma once

#include "AVAudioPCMBuffer.h"
#include "SXSettings.h"

#include <atomic>
#include <memory>
#include <optional>

// What the framework adds to PCM buffers: whole-buffer transformations (reverse, normalize, fade) that
// return a new buffer of the same format and capacity (none when one cannot be made) or the buffer itself
// where said, an appending copy with two conveniences, and a peak search. All work on frames 0 ...
// frameLength - 1, on interleaved and deinterleaved buffers alike, and allocate nothing when copying.
struct AVAudioPCMBufferExtension {
    // Where the loudest sample lies: the 512-frame block holding its first occurrence.
    struct Peak {
        double time = 0;             // block start, seconds from frame 0
        int framePosition = 0;       // block start, frames
        float amplitude = 1;         // the sample's magnitude
        // Where a peak search starts from; only a sample louder than both it and silence makes a peak.
        static inline std::atomic<float> min{-10000};
    };

    // The frames in reverse order, in every channel and every sample type.
    static std::shared_ptr<AVAudioPCMBuffer> reverse(const std::shared_ptr<AVAudioPCMBuffer>& buffer);
    // Scaled so that the peak becomes 1. Without float samples, or without a peak (empty or silent), the
    // buffer itself (the latter logged).
    static std::shared_ptr<AVAudioPCMBuffer> normalize(const std::shared_ptr<AVAudioPCMBuffer>& buffer);
    // A fade-in over inTime and a fade-out over outTime seconds, one gain per frame for all channels:
    //   linear       in from 0, rising 1/(rate × inTime) a frame, to 1; out falling by as much a frame
    //   exponential  in from 0.01 by a constant factor a frame, reaching 1 where the fade-in ends;
    //                out by a constant factor from 1 to 0.04 over outTime
    //   other types  the in-gain holds at 0.01 through the fade-in; the out-gain stays 1
    // Gains between the fades are 1. Without float samples, with neither time above 0, or with times
    // that give no whole frame count, the buffer itself (logged).
    static std::shared_ptr<AVAudioPCMBuffer> fade(const std::shared_ptr<AVAudioPCMBuffer>& buffer, double inTime,
                                                  double outTime, SXSettings::RampType inRampType,
                                                  SXSettings::RampType outRampType);
    // Appends source frames from readOffset (frames 0: all the source has from there) to the buffer, as
    // many as fit; the frames appended. Formats must be equal; nothing is read past the source's frames.
    static AVAudioFrameCount copy(AVAudioPCMBuffer& buffer, const AVAudioPCMBuffer& source, AVAudioFrameCount readOffset,
                                  AVAudioFrameCount frames);
    // The frames from startSample to the end, or the first `count` (capacity `count`); none when no frame is copied.
    static std::shared_ptr<AVAudioPCMBuffer> copyFrom(const AVAudioPCMBuffer& buffer, AVAudioFrameCount startSample);
    static std::shared_ptr<AVAudioPCMBuffer> copyTo(const AVAudioPCMBuffer& buffer, AVAudioFrameCount count);
    // The loudest sample of every frame of every channel; none for a buffer without float samples,
    // without frames, or silent.
    static std::optional<Peak> peak(const AVAudioPCMBuffer& buffer);
    static double peakTime(const AVAudioPCMBuffer& buffer);
};
