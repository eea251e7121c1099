#include "AVAudioFormat.h"

#include <cmath>
#include <cstdio>

std::optional<AVAudioFormat> AVAudioFormat::standardFormat(double sampleRate, AVAudioChannelCount channels) {
    return make(AVAudioCommonFormat::pcmFormatFloat32, sampleRate, channels, false);
}

std::optional<AVAudioFormat> AVAudioFormat::make(AVAudioCommonFormat format, double sampleRate,
                                                 AVAudioChannelCount channels, bool interleaved) {
    if (!std::isfinite(sampleRate) || sampleRate <= 0 || channels == 0 || channels > 64 ||
        format == AVAudioCommonFormat::otherFormat)
        return std::nullopt;
    AVAudioFormat f;
    f.sampleRate_ = sampleRate;
    f.channelCount_ = channels;
    f.commonFormat_ = format;
    f.interleaved_ = interleaved && channels > 1;
    return f;
}

std::optional<AVAudioFormat> AVAudioFormat::makeOther(double sampleRate, AVAudioChannelCount channels,
                                                      bool interleaved) {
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
