/*
 * Ties the life of the shared Soundpipe data to the kernel, so modules can be built after init.
 */
#include "SXSoundpipeKernel.h"

SXSoundpipeKernel::~SXSoundpipeKernel() {
    if (sp) sp_destroy(&sp);
}

void SXSoundpipeKernel::init(int32_t channelCount, double rate) {
    SXDSPKernel::init(channelCount, rate);
    if (!sp) sp_create(&sp);
    if (sp) {
        sp->sr = int(rate);
        sp->nchan = channelCount;
    }
}
