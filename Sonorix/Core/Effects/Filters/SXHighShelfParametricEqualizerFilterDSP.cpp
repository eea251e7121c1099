/*
 * Creates and initialises the high-shelf kernel, and hands its ownership to the caller.
 */
#include "SXHighShelfParametricEqualizerFilterDSP.h"

SXDSPBase* createHighShelfParametricEqualizerFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXHighShelfParametricEqualizerFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
