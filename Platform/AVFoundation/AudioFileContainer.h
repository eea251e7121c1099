#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The containers audio files are read from, told apart by their first bytes.
enum class AudioFileContainer { wav, aiff, caf, au };

// Walks a file's chunk list before the decoder sees it, so that files the decoder would quietly accept
// are refused instead: an empty file, a foreign one, and one whose audio data chunk claims more bytes than
// the file holds (truncated, or a lying header).
struct AudioFileContainerCheck {
    std::optional<AudioFileContainer> container;  // set when the file passed
    std::string problem;                           // why it did not ("the file is empty" ...)
    bool foreign = false;                          // not a WAV, AIFF, CAF or AU file at all

    static AudioFileContainerCheck inspect(const std::filesystem::path& path);
};
