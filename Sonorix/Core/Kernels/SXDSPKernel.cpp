/*
 * Holds the channel count and sample rate for a kernel, with the rate narrowed to float.
 */
#include "SXDSPKernel.h"

#include "SXSettings.h"

SXDSPKernel::SXDSPKernel()
    : channels(int32_t(SXSettings::channelCount())), sampleRate(float(SXSettings::sampleRate())) {}

void SXDSPKernel::init(int32_t channelCount, double rate) {
    channels = channelCount;
    sampleRate = float(rate);
}
