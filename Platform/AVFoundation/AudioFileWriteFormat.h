#pragma once

#include "CoreAudioTypes.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

// The containers files are written in.
enum class AudioFileType { wave, aiff, aifc, caf, m4a };

// What a file is written as: its container and its data format, linear PCM (packed, interleaved) or AAC-LC.
//   WAVE  little-endian integers (8 bits unsigned, 16, 24, 32 signed) or floats (32, 64)
//   AIFF  big-endian signed integers (8 ... 32); floats become AIFC
//   AIFC  and CAF: signed integers or floats of either byte order
//   M4A   AAC-LC (an MP4 file of the M4A brand) at one of AAC's rates up to 48 kHz, 1 ... 8 channels
struct AudioFileWriteFormat {
    AudioFileType type = AudioFileType::wave;
    AudioStreamBasicDescription description;
    UInt32 bitRate = 0;  // AAC only: bits per second

    bool isAAC() const { return description.mFormatID == kAudioFormatMPEG4AAC; }
    // Why the container cannot hold this data format; empty when it can.
    std::string problem() const;

    // By the path's extension (any case): wav, aif/aiff, aifc, caf, m4a/mp4.
    static std::optional<AudioFileType> typeForExtension(const std::filesystem::path& path);
    // From a settings dictionary, for the container given or else the one the path's extension names; the
    // byte order is the container's own. Throws AVAudioFileError naming the path.
    static AudioFileWriteFormat fromSettings(const std::filesystem::path& path, const nlohmann::json& settings,
                                             std::optional<AudioFileType> type = std::nullopt);
    // A packed, interleaved linear PCM description in the container's own byte order (and, for 8-bit WAVE,
    // unsigned samples).
    static AudioStreamBasicDescription linearPCM(AudioFileType type, double sampleRate, UInt32 channels, UInt32 bits,
                                                 bool isFloat);
    static AudioStreamBasicDescription aac(double sampleRate, UInt32 channels);
    // The rates AAC is written at.
    static bool isAACSampleRate(double sampleRate);
};
