#pragma once

#include "CoreAudioTypes.h"

#include <optional>

// How a linear PCM stream description lays samples out in a buffer list: integers of 8 (signed or
// unsigned), 16, 24 or 32 bits or floats of 32 or 64, packed, of either byte order, interleaved in one
// buffer or one buffer per channel. Moves frames between such a list and interleaved doubles in -1 ... 1
// (integers scaled by 2^(bits-1); written integers rounded to the nearest step and clipped, NaN as 0).
class LinearPCMLayout {
public:
    // None for a description it cannot lay out, or one whose byte counts disagree with its sample type.
    static std::optional<LinearPCMLayout> make(const AudioStreamBasicDescription& description);
    // A packed, interleaved description, one frame a packet, in this machine's byte order: signed integers
    // or floats of `bits` bits; `flags` adds to the sample-type flags.
    static AudioStreamBasicDescription packed(double sampleRate, UInt32 channels, UInt32 bits, bool isFloat,
                                              UInt32 flags = 0);

    UInt32 channels() const { return channels_; }
    // The frames a list can hold or give of those asked for; none when its buffers do not match the layout.
    std::optional<UInt32> framesFitting(const AudioBufferList& list, UInt32 frames) const;
    // Stores the frames from the list's start and sets each buffer's byte size to what it now holds.
    void pack(const double* interleaved, UInt32 frames, AudioBufferList& list) const;
    void unpack(const AudioBufferList& list, UInt32 frames, double* interleaved) const;

private:
    double load(const unsigned char* at) const;
    void store(unsigned char* at, double value) const;

    UInt32 channels_ = 0;
    UInt32 bytesPerSample_ = 0;
    bool isFloat_ = false, isSigned_ = true, bigEndian_ = false, interleaved_ = true;
};
