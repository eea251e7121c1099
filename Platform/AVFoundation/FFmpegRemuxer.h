#pragma once

#include <filesystem>

// Copies the compressed audio packets of an M4A/MP4 (or other readable compressed) file into a new M4A
// file without decoding them, keeping those that overlap a stretch of seconds: the cut falls on packet
// boundaries. A copy of the whole file keeps the encoder's priming as the source marks it. Throws
// AVAudioFileError; the destination is removed when the copy fails.
struct FFmpegRemuxer {
    static void remux(const std::filesystem::path& source, const std::filesystem::path& destination, double startSeconds,
                      double endSeconds);
};
