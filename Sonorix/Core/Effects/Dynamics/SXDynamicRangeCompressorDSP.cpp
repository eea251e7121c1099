/*
 * Runs Soundpipe's compressor through the shared filter kernel and turns the difference the base
 * gathers during process into a per-sample mean, which getParameter serves from an atomic.
 */
#include "SXDynamicRangeCompressorDSP.h"

// The module holds its parameters behind pointers, so the values are written through them, in the
// order of the parameter table.
void SXDynamicRangeCompressorDSP::apply(sp_compressor* m, const float* v) {
    *m->ratio = v[0];
    *m->thresh = v[1];
    *m->atk = v[2];
    *m->rel = v[3];
}

const SXFilterModule<sp_compressor> SXDynamicRangeCompressorDSP::kModule{sp_compressor_create,  sp_compressor_init, sp_compressor_compute,
                                                                         sp_compressor_destroy, &apply,             nullptr};

SXDynamicRangeCompressorDSP::SXDynamicRangeCompressorDSP() : SXSoundpipeFilterDSP(kModule, parameters) {
    // Asks the base to gather the input-output difference that process reads back through
    // lastDifference.
    measureDifference();
}

void SXDynamicRangeCompressorDSP::init(int32_t channels, double rate) {
    SXSoundpipeFilterDSP::init(channels, rate);
    // A kernel set up again must not go on reporting the figure of its previous run.
    compressionAmount_.store(0, std::memory_order_relaxed);
}

void SXDynamicRangeCompressorDSP::process(uint32_t frameCount, uint32_t bufferOffset) {
    SXSoundpipeFilterDSP::process(frameCount, bufferOffset);
    // Two events on one frame give a call of no frames: there is nothing to average (0/0).
    if (frameCount == 0 || channelCount <= 0) return;
    // A summed difference of 102.4 over 2 channels of 512 frames gives 0.1.
    compressionAmount_.store(float(lastDifference() / (double(channelCount) * double(frameCount))),
                             std::memory_order_relaxed);
}

float SXDynamicRangeCompressorDSP::getParameter(AUParameterAddress address) {
    if (address == compressionAmountAddress) return compressionAmount_.load(std::memory_order_relaxed);
    return SXSoundpipeFilterDSP::getParameter(address);
}

SXDSPBase* createDynamicRangeCompressorDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXDynamicRangeCompressorDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
