/*
 * Opens a file for reading by ruling out cases in order: not a regular file, the SD2 extension,
 * then the container check. A container that passes goes to the PCM reader, and a foreign file
 * goes to the FFmpeg reader.
 */
#include "AudioFileSource.h"

#include "AVAudioFileError.h"
#include "AudioFileContainer.h"
#include "FFmpegSource.h"
#include "SndfileSource.h"

#include <cctype>

namespace {

bool hasExtension(const std::filesystem::path& path, const char* wanted) {
    std::string ext = path.extension().string();
    // The cast matters because tolower is undefined for a negative char other than EOF.
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == wanted;
}

}  // namespace

std::unique_ptr<AudioFileSource> AudioFileSource::open(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw AVAudioFileError::about(path, kAudioFileFileNotFoundError,
                                      std::filesystem::exists(path, error) ? "is not a regular file" : "does not exist");
    // Sound Designer II keeps its format in a resource fork that no file system here carries.
    if (hasExtension(path, ".sd2"))
        throw AVAudioFileError::about(path, kAudioFileUnsupportedFileTypeError, "cannot be read: SD2 files have no reader here");
    const auto check = AudioFileContainerCheck::inspect(path);
    if (check.container) return std::make_unique<SndfileSource>(path);
    // A recognised but damaged file stops here with its own problem text instead of falling
    // through to FFmpeg.
    if (!check.foreign) throw AVAudioFileError::about(path, kAudioFileInvalidFileError, "cannot be read: " + check.problem);
    return std::make_unique<FFmpegSource>(path);
}
