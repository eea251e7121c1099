#pragma once

#include "AudioFileStatus.h"
#include "OSStatusError.h"

#include <filesystem>
#include <string>

// The error an audio file throws: a status in the status-code domain with a readable description
// (an NSError, so it can also be caught as OSStatusError, NSError or LocalizedError).
class AVAudioFileError : public OSStatusError {
public:
    AVAudioFileError(OSStatus code, const std::string& description) : OSStatusError(code, description) {}
    // About one file: "The audio file "<path>" <why>".
    static AVAudioFileError about(const std::filesystem::path& file, OSStatus code, const std::string& why) {
        return AVAudioFileError(code, "The audio file \"" + file.string() + "\" " + why);
    }
};
