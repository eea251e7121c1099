/*
 * Builds the peaking equaliser kernel and initialises it before handing it out.
 */
#include "SXPeakingParametricEqualizerFilterDSP.h"

SXDSPBase* createPeakingParametricEqualizerFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXPeakingParametricEqualizerFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
