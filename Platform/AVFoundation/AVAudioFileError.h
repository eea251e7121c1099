#pragma once

#include "CoreAudioTypes.h"
#include "OSStatusError.h"

#include <filesystem>
#include <string>

// Status codes of audio file services.
constexpr OSStatus kAudioFileUnspecifiedError = OSStatus(fourCharCode("wht?"));
constexpr OSStatus kAudioFileUnsupportedFileTypeError = OSStatus(fourCharCode("typ?"));
constexpr OSStatus kAudioFileUnsupportedDataFormatError = OSStatus(fourCharCode("fmt?"));
constexpr OSStatus kAudioFileInvalidFileError = OSStatus(fourCharCode("dta?"));
constexpr OSStatus kAudioFilePermissionsError = OSStatus(fourCharCode("prm?"));
constexpr OSStatus kAudioFileOperationNotSupportedError = OSStatus(0x6F703F3F);  // 'op??'
constexpr OSStatus kAudioFileNotOpenError = -38;
constexpr OSStatus kAudioFileFileNotFoundError = -43;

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
