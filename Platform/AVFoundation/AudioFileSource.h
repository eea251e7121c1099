#pragma once

#include "AVAudioFormat.h"
#include "CoreAudioTypes.h"

#include <filesystem>
#include <memory>

// What a file gives when read: its data format as stored and its frames, interleaved, as doubles in the
// range -1 ... 1 (integers scaled by 2^(bits-1), so every integer value comes back exactly). The frame
// count is exact: reads give every announced frame, and none beyond. Every failure throws AVAudioFileError.
class AudioFileSource {
public:
    virtual ~AudioFileSource() = default;

    // Linear PCM as stored, or the codec of a compressed file at its decoded rate and channel count.
    virtual const AudioStreamBasicDescription& dataFormat() const = 0;
    virtual AVAudioFramePosition length() const = 0;
    // Up to `frames` frames from the read position, which moves past them; fewer only at the end.
    virtual AVAudioFrameCount read(double* interleaved, AVAudioFrameCount frames) = 0;
    // Moves the read position to a frame within 0 ... length.
    virtual void seek(AVAudioFramePosition frame) = 0;

    // Opens a file by its content, whatever its name says: WAV, AIFF/AIFC, CAF and AU/SND through the PCM
    // reader; M4A/MP4/M4V/MOV, ADTS AAC and MP3 through the compressed-file reader. SD2 has no reader.
    static std::unique_ptr<AudioFileSource> open(const std::filesystem::path& path);
};
