#pragma once

#include "CoreAudioTypes.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

using AVAudioChannelCount = uint32_t;
using AVAudioFrameCount = uint32_t;
using AVAudioFramePosition = int64_t;

enum class AVAudioCommonFormat { otherFormat = 0, pcmFormatFloat32 = 1, pcmFormatFloat64 = 2, pcmFormatInt16 = 3, pcmFormatInt32 = 4 };

// A PCM stream format. A value: two formats are equal when every field is.
class AVAudioFormat {
public:
    // The empty format: no rate, no channels.
    AVAudioFormat() = default;

    // The most channels a format, a buffer or an audio file may have.
    static constexpr AVAudioChannelCount kMaxChannelCount = 64;

    // The standard format, deinterleaved 32-bit float. None for a rate that is not positive and finite
    // or a channel count outside 1 ... 64.
    static std::optional<AVAudioFormat> standardFormat(double sampleRate, AVAudioChannelCount channels);
    static std::optional<AVAudioFormat> make(AVAudioCommonFormat format, double sampleRate, AVAudioChannelCount channels,
                                             bool interleaved);

    // From a settings dictionary (linear PCM only): rate, channels, bit depth with float or integer,
    // interleaving. None when a key is missing, mistyped or out of range, or the format is not linear PCM.
    static std::optional<AVAudioFormat> makeWithSettings(const nlohmann::json& settings);
    // The settings dictionary of this format (linear PCM, native little-endian).
    nlohmann::json settings() const;
    AudioStreamBasicDescription streamDescription() const;
    // A format of samples that no common format names (8- or 24-bit integers in a file): it describes a
    // file's data; buffers are never made in it. None for the rates and counts `make` refuses.
    static std::optional<AVAudioFormat> makeOther(double sampleRate, AVAudioChannelCount channels, bool interleaved);

    double sampleRate() const { return sampleRate_; }
    AVAudioChannelCount channelCount() const { return channelCount_; }
    AVAudioCommonFormat commonFormat() const { return commonFormat_; }
    bool isInterleaved() const { return interleaved_; }
    bool isStandard() const { return commonFormat_ == AVAudioCommonFormat::pcmFormatFloat32 && !interleaved_; }
    bool isEmpty() const { return channelCount_ == 0; }

    // Bytes of one sample of one channel, and of one frame as laid out in one buffer.
    uint32_t bytesPerSample() const;
    uint32_t bytesPerFrame() const;

    // "<AVAudioFormat 0x...:  2 ch,  44100 Hz, Float32, deinterleaved>"; ":  " follows the address.
    std::string description() const;

    bool operator==(const AVAudioFormat& other) const = default;

private:
    double sampleRate_ = 0;
    AVAudioChannelCount channelCount_ = 0;
    AVAudioCommonFormat commonFormat_ = AVAudioCommonFormat::otherFormat;
    bool interleaved_ = false;
};
