#pragma once

#include "AVAudioFile.h"
#include "URL.h"

#include <cstdint>
#include <optional>
#include <string>

// What the framework adds to every platform audio file: counts and format facts of the file's own
// format (not of the processing format), its name in parts, a MIME type by extension, and a cleaner
// for the temporary folder.
struct AVAudioFileExtension {
    // Sample frames in the file (the platform's length).
    static int64_t samplesCount(const AVAudioFile& file);
    static double sampleRate(const AVAudioFile& file);
    static uint32_t channelCount(const AVAudioFile& file);
    // samplesCount / sampleRate, in seconds.
    static double duration(const AVAudioFile& file);
    static bool interleaved(const AVAudioFile& file);
    // Deinterleaved 32-bit float.
    static bool standard(const AVAudioFile& file);
    static std::string commonFormatString(const AVAudioFile& file);

    static URL directoryPath(const AVAudioFile& file);
    // "take 1.wav"
    static std::string fileNamePlusExtension(const AVAudioFile& file);
    // "take 1"
    static std::string fileName(const AVAudioFile& file);
    // As stored ("wav" or "WAV"); empty when there is none.
    static std::string fileExt(const AVAudioFile& file);
    // The same in lower case, as the framework compares extensions.
    static std::string lowercasedFileExt(const AVAudioFile& file);
    // The object's own description, a line feed, then the file format's description.
    static std::string description(const AVAudioFile& file);
    // By the lower-cased extension; none for an extension without one.
    static std::optional<std::string> mimeType(const AVAudioFile& file);
    static std::optional<std::string> mimeTypeForExtension(const std::string& extension);

    // Deletes the .wav, .caf, .aif, .mp4 and .m4a files directly in the process's private temporary
    // folder (any case): regular files only, never what a symbolic link points to. Logs each deletion and
    // failure and the count. Never throws.
    static void cleanTempDirectory();
};

// The text form of a common format: "OtherFormat", "PCMFormatFloat32", "PCMFormatFloat64",
// "PCMFormatInt16", "PCMFormatInt32". Any other value is a programming error and stops the process.
std::string description(AVAudioCommonFormat format);
