#pragma once

#include "AudioFileWriteFormat.h"

#include <optional>
#include <string>

// Identifiers of the file types assets are written and exported as.
using AVFileType = std::string;
inline const AVFileType AVFileTypeWAVE = "com.microsoft.waveform-audio";
inline const AVFileType AVFileTypeAIFF = "public.aiff-audio";
inline const AVFileType AVFileTypeAIFC = "public.aifc-audio";
inline const AVFileType AVFileTypeCoreAudioFormat = "com.apple.coreaudio-format";
inline const AVFileType AVFileTypeAppleM4A = "com.apple.m4a-audio";

// The container a file type is written in; none for types not written here.
inline std::optional<AudioFileType> audioFileTypeFor(const AVFileType& type) {
    if (type == AVFileTypeWAVE) return AudioFileType::wave;
    if (type == AVFileTypeAIFF) return AudioFileType::aiff;
    if (type == AVFileTypeAIFC) return AudioFileType::aifc;
    if (type == AVFileTypeCoreAudioFormat) return AudioFileType::caf;
    if (type == AVFileTypeAppleM4A) return AudioFileType::m4a;
    return std::nullopt;
}
