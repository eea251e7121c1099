/*
 * Feeds input and comparator samples through one balance module and writes its result to the
 * output lists. init builds the module that process uses; until one exists, or while the kernel is
 * stopped, process copies its input instead.
 */
#include "SXBalancerDSPKernel.h"

#include <algorithm>

SXBalancerDSPKernel::~SXBalancerDSPKernel() { destroyBalance(); }

void SXBalancerDSPKernel::init(int32_t channelCount, double rate) {
    SXSoundpipeKernel::init(channelCount, rate);
    // Frees the module of an earlier init first, since the create call below overwrites the only
    // pointer to it.
    destroyBalance();
    if (sp_bal_create(&bal) == SP_OK) sp_bal_init(sp, bal);
}

void SXBalancerDSPKernel::destroyBalance() {
    if (bal) sp_bal_destroy(&bal);
}

void SXBalancerDSPKernel::process(uint32_t frameCount, uint32_t bufferOffset) {
    (void)inputChannels;
    if (!inBufferListPtr || !outBufferListPtr) return;
    // The narrowest of the three wins, and a negative channel count becomes 0: 2 channels with a
    // 1-buffer output render 1.
    const uint32_t count = std::min({uint32_t(std::max(channels, 0)), inBufferListPtr->mNumberBuffers,
                                     outBufferListPtr->mNumberBuffers});
    const uint32_t comparators = compBufferListPtr ? compBufferListPtr->mNumberBuffers : 0;
    const bool balancing = started.load(std::memory_order_relaxed) && bal;
    for (uint32_t i = 0; i < frameCount; ++i) {
        const uint32_t t = bufferOffset + i;
        for (uint32_t c = 0; c < count; ++c) {
            // Copied to a local, so the sample read stays intact even if both lists share memory.
            float in = static_cast<const float*>(inBufferListPtr->mBuffers[c].mData)[t];
            float* out = static_cast<float*>(outBufferListPtr->mBuffers[c].mData) + t;
            if (!balancing) {
                *out = in;
                continue;
            }
            float comparator = c < comparators ? static_cast<const float*>(compBufferListPtr->mBuffers[c].mData)[t] : 0.0f;
            sp_bal_compute(sp, bal, &in, &comparator, out);
        }
    }
}
