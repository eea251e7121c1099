/*
 * Checks a write format before choosing between the AAC and the libsndfile writer, so a format
 * that fails the check throws before either sink is constructed for the path.
 */
#include "AudioFileSink.h"

#include "AACFileSink.h"
#include "AVAudioFileError.h"
#include "SndfileSink.h"

void AudioFileSink::seek(AVAudioFramePosition) {
    throw AVAudioFileError(kAudioFileOperationNotSupportedError, "A compressed file is written from start to end");
}

std::unique_ptr<AudioFileSink> AudioFileSink::create(const std::filesystem::path& path, const AudioFileWriteFormat& format) {
    if (const auto problem = format.problem(); !problem.empty())
        throw AVAudioFileError::about(path, kAudioFileUnsupportedDataFormatError, "cannot be created: " + problem);
    if (format.isAAC()) return std::make_unique<AACFileSink>(path, format);
    return std::make_unique<SndfileSink>(path, format);
}
