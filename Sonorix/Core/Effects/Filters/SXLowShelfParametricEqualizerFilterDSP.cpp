/*
 * Creates and initialises the low-shelf kernel, and hands its ownership to the caller.
 */
#include "SXLowShelfParametricEqualizerFilterDSP.h"

SXDSPBase* createLowShelfParametricEqualizerFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXLowShelfParametricEqualizerFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
