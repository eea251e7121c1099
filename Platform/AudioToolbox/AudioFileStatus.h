#pragma once

#include "CoreAudioTypes.h"

// Status codes of audio file services.
constexpr OSStatus kAudioFileUnspecifiedError = OSStatus(fourCharCode("wht?"));
constexpr OSStatus kAudioFileUnsupportedFileTypeError = OSStatus(fourCharCode("typ?"));
constexpr OSStatus kAudioFileUnsupportedDataFormatError = OSStatus(fourCharCode("fmt?"));
constexpr OSStatus kAudioFileInvalidFileError = OSStatus(fourCharCode("dta?"));
constexpr OSStatus kAudioFilePermissionsError = OSStatus(fourCharCode("prm?"));
constexpr OSStatus kAudioFileOperationNotSupportedError = OSStatus(0x6F703F3F);  // 'op??'
constexpr OSStatus kAudioFileNotOpenError = -38;
constexpr OSStatus kAudioFileFileNotFoundError = -43;
