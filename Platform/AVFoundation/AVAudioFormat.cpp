/*
 * Builds and describes PCM stream formats as plain values. Creation ends in make, which holds the
 * limits on rate and channel count, so makeOther and makeWithSettings refuse what it refuses. The
 * byte sizes derive from the common format and the interleaving, and settings and
 * streamDescription are computed from them, so the two agree on the sample width.
 */
#include "AVAudioFormat.h"

#include "AVAudioSettings.h"

#include <cmath>
#include <cstdio>

std::optional<AVAudioFormat> AVAudioFormat::standardFormat(double sampleRate, AVAudioChannelCount channels) {
    return make(AVAudioCommonFormat::pcmFormatFloat32, sampleRate, channels, false);
}

std::optional<AVAudioFormat> AVAudioFormat::make(AVAudioCommonFormat format, double sampleRate,
                                                 AVAudioChannelCount channels, bool interleaved) {
    // isfinite comes first in refusing NaN, which would pass the `<= 0` test alone. otherFormat is
    // turned down because it has no sample size; makeOther is the way to get it.
    if (!std::isfinite(sampleRate) || sampleRate <= 0 || channels == 0 || channels > kMaxChannelCount ||
        format == AVAudioCommonFormat::otherFormat)
        return std::nullopt;
    AVAudioFormat f;
    f.sampleRate_ = sampleRate;
    f.channelCount_ = channels;
    f.commonFormat_ = format;
    // One channel has the same layout either way, so mono is stored as deinterleaved. Otherwise
    // two identical mono formats could compare unequal, and isStandard would fail for a mono
    // Float32 format requested as interleaved.
    f.interleaved_ = interleaved && channels > 1;
    return f;
}

std::optional<AVAudioFormat> AVAudioFormat::makeOther(double sampleRate, AVAudioChannelCount channels,
                                                      bool interleaved) {
    // Int32 is only a placeholder that gets past make's refusal of otherFormat while the rate and
    // channel checks still run; it is replaced before the format is returned.
    auto f = make(AVAudioCommonFormat::pcmFormatInt32, sampleRate, channels, interleaved);
    if (f) f->commonFormat_ = AVAudioCommonFormat::otherFormat;
    return f;
}

uint32_t AVAudioFormat::bytesPerSample() const {
    switch (commonFormat_) {
        case AVAudioCommonFormat::pcmFormatFloat32: return 4;
        case AVAudioCommonFormat::pcmFormatFloat64: return 8;
        case AVAudioCommonFormat::pcmFormatInt16: return 2;
        case AVAudioCommonFormat::pcmFormatInt32: return 4;
        case AVAudioCommonFormat::otherFormat: return 0;
    }
    return 0;
}

uint32_t AVAudioFormat::bytesPerFrame() const {
    // Deinterleaved channels have a buffer apiece, so a frame there is a single sample: stereo
    // Float32 takes 8 bytes interleaved and 4 deinterleaved.
    return interleaved_ ? bytesPerSample() * channelCount_ : bytesPerSample();
}

std::string AVAudioFormat::description() const {
    const char* sampleType = "";
    switch (commonFormat_) {
        case AVAudioCommonFormat::pcmFormatFloat32: sampleType = "Float32"; break;
        case AVAudioCommonFormat::pcmFormatFloat64: sampleType = "Float64"; break;
        case AVAudioCommonFormat::pcmFormatInt16: sampleType = "Int16"; break;
        case AVAudioCommonFormat::pcmFormatInt32: sampleType = "Int32"; break;
        case AVAudioCommonFormat::otherFormat: sampleType = "(none)"; break;
    }
    char text[160];
    std::snprintf(text, sizeof text, "<AVAudioFormat %p:  %u ch, %6.0f Hz, %s%s>", static_cast<const void*>(this),
                  channelCount_, sampleRate_, sampleType, interleaved_ ? ", interleaved" : ", deinterleaved");
    return text;
}

std::optional<AVAudioFormat> AVAudioFormat::makeWithSettings(const nlohmann::json& settings) {
    if (!settings.is_object()) return std::nullopt;
    // A value of the wrong type counts as absent, so a rate given as the string "44100" ends in no
    // format instead of a JSON exception.
    auto number = [&](const char* key) -> std::optional<double> {
        auto it = settings.find(key);
        if (it == settings.end() || !it->is_number()) return std::nullopt;
        return it->get<double>();
    };
    auto flag = [&](const char* key, bool fallback) {
        auto it = settings.find(key);
        return it != settings.end() && it->is_boolean() ? it->get<bool>() : fallback;
    };
    auto id = number(AVFormatIDKey);
    // A missing format ID is accepted as linear PCM; only a different one is refused.
    if (id && *id != double(kAudioFormatLinearPCM)) return std::nullopt;
    auto rate = number(AVSampleRateKey);
    auto channels = number(AVNumberOfChannelsKey);
    // The range test is written as a negation so that NaN fails it too. Fractions such as 1.5 are
    // refused here because the cast to a channel count below would silently cut them to 1.
    if (!rate || !channels || !(*channels >= 1 && *channels <= kMaxChannelCount) || *channels != std::floor(*channels))
        return std::nullopt;
    double depth = number(AVLinearPCMBitDepthKey).value_or(32);
    // Without a depth key the default is Float32, but an explicit depth of 32 without a float flag
    // means Int32. A depth of 64 needs the flag, and 24 matches no common format, so both 64 alone
    // and 24 give none.
    bool isFloat = flag(AVLinearPCMIsFloatKey, depth == 32 && !settings.contains(AVLinearPCMBitDepthKey));
    AVAudioCommonFormat common = AVAudioCommonFormat::otherFormat;
    if (isFloat && depth == 32) common = AVAudioCommonFormat::pcmFormatFloat32;
    if (isFloat && depth == 64) common = AVAudioCommonFormat::pcmFormatFloat64;
    if (!isFloat && depth == 16) common = AVAudioCommonFormat::pcmFormatInt16;
    if (!isFloat && depth == 32) common = AVAudioCommonFormat::pcmFormatInt32;
    if (common == AVAudioCommonFormat::otherFormat) return std::nullopt;
    return make(common, *rate, AVAudioChannelCount(*channels), !flag(AVLinearPCMIsNonInterleaved, false));
}

nlohmann::json AVAudioFormat::settings() const {
    bool isFloat = commonFormat_ == AVAudioCommonFormat::pcmFormatFloat32 ||
                   commonFormat_ == AVAudioCommonFormat::pcmFormatFloat64;
    // For the four common formats, makeWithSettings turns this dictionary back into an equal
    // format. An otherFormat writes a bit depth of 0, which it refuses.
    return {{AVFormatIDKey, kAudioFormatLinearPCM},
            {AVSampleRateKey, sampleRate_},
            {AVNumberOfChannelsKey, channelCount_},
            {AVLinearPCMBitDepthKey, bytesPerSample() * 8},
            {AVLinearPCMIsFloatKey, isFloat},
            {AVLinearPCMIsBigEndianKey, false},
            {AVLinearPCMIsNonInterleaved, !interleaved_}};
}

AudioStreamBasicDescription AVAudioFormat::streamDescription() const {
    AudioStreamBasicDescription d;
    d.mSampleRate = sampleRate_;
    d.mFormatID = kAudioFormatLinearPCM;
    bool isFloat = commonFormat_ == AVAudioCommonFormat::pcmFormatFloat32 ||
                   commonFormat_ == AVAudioCommonFormat::pcmFormatFloat64;
    d.mFormatFlags = (isFloat ? kAudioFormatFlagIsFloat : kAudioFormatFlagIsSignedInteger) | kAudioFormatFlagIsPacked |
                     (interleaved_ ? 0u : UInt32(kAudioFormatFlagIsNonInterleaved));
    d.mBytesPerFrame = bytesPerFrame();
    // A linear PCM packet is one frame, so both sizes match. Interleaved stereo Int16 gives 4
    // bytes per frame and 16 bits per channel; deinterleaved, 2 bytes and still 16 bits.
    d.mBytesPerPacket = d.mBytesPerFrame;
    d.mFramesPerPacket = 1;
    d.mChannelsPerFrame = channelCount_;
    d.mBitsPerChannel = bytesPerSample() * 8;
    return d;
}
