#pragma once

// Keys of the settings dictionaries (nlohmann::json objects) that describe a file's data format.
inline constexpr const char* AVFormatIDKey = "AVFormatIDKey";                  // number: kAudioFormatLinearPCM ...
inline constexpr const char* AVSampleRateKey = "AVSampleRateKey";              // number, Hz
inline constexpr const char* AVNumberOfChannelsKey = "AVNumberOfChannelsKey";  // number
inline constexpr const char* AVLinearPCMBitDepthKey = "AVLinearPCMBitDepthKey";  // 8, 16, 24, 32 (64 for float)
inline constexpr const char* AVLinearPCMIsFloatKey = "AVLinearPCMIsFloatKey";    // bool
inline constexpr const char* AVLinearPCMIsBigEndianKey = "AVLinearPCMIsBigEndianKey";  // bool (files keep their own)
inline constexpr const char* AVLinearPCMIsNonInterleaved = "AVLinearPCMIsNonInterleaved";  // bool (files interleave)
inline constexpr const char* AVEncoderBitRateKey = "AVEncoderBitRateKey";  // number, bits per second (AAC)
inline constexpr const char* AVEncoderBitRateStrategyKey = "AVEncoderBitRateStrategyKey";  // text (AAC)
// The one bit-rate strategy AAC is written with.
inline constexpr const char* AVAudioBitRateStrategy_Constant = "AVAudioBitRateStrategy_Constant";
