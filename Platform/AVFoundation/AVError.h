#pragma once

#include "NSError.h"

#include <string>

// The domain and codes of the errors asset reading, writing and export report.
inline constexpr const char* AVFoundationErrorDomain = "AVFoundationErrorDomain";
constexpr int64_t AVErrorUnknown = -11800;
constexpr int64_t AVErrorExportFailed = -11820;
constexpr int64_t AVErrorFileAlreadyExists = -11823;
constexpr int64_t AVErrorFileFormatNotRecognized = -11828;
constexpr int64_t AVErrorOperationNotAllowed = -11862;

inline NSError makeAVError(int64_t code, const std::string& description) {
    return NSError(AVFoundationErrorDomain, code, {{NSLocalizedDescriptionKey, description}});
}
