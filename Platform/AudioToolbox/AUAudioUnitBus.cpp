/*
 * Checks a stream format before a bus stores it; a rejected format throws and leaves the stored
 * one unchanged.
 */
#include "AUAudioUnitBus.h"

#include "OSStatusError.h"

AUAudioUnitBus::AUAudioUnitBus(const AVAudioFormat& format) {
    if (format.isEmpty() || format.sampleRate() <= 0) throw OSStatusError(kAudioUnitErr_FormatNotSupported);
    format_ = format;
}

void AUAudioUnitBus::setFormat(const AVAudioFormat& format) {
    if (format.isEmpty() || format.sampleRate() <= 0) throw OSStatusError(kAudioUnitErr_FormatNotSupported);
    // With the default maximum of 64, a 65-channel format throws here.
    if (format.channelCount() > maximumChannelCount_) throw OSStatusError(kAudioUnitErr_FormatNotSupported);
    format_ = format;
}
