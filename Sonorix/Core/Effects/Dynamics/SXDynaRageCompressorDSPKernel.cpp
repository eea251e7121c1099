/*
 * Runs each channel through a rage stage and then a compressor, under parameters that are ramped
 * frame by frame and shared by all channels. init builds the stages, and process handles no more
 * channels than there are stages, so before init it renders none. Values arrive as ramper targets
 * through setParameter and startRamp, or through the hand-off with setNow and setRageIsOn.
 */
#include "SXDynaRageCompressorDSPKernel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>

namespace {

using Kernel = SXDynaRageCompressorDSPKernel;

// The address is unsigned, so this one comparison bounds it for the arrays it indexes.
constexpr bool isKnown(AUParameterAddress address) { return address < AUParameterAddress(Kernel::kParameterCount); }

float clampTo(const std::array<Kernel::Range, Kernel::kParameterCount>& ranges, AUParameterAddress address,
              float value) {
    return std::clamp(value, ranges[address].min, ranges[address].max);
}

}  // namespace

SXDynaRageCompressorDSPKernel::SXDynaRageCompressorDSPKernel()
    : data(std::make_unique<InternalData>()),
      rampers{ParameterRamper(kDefaults[0]), ParameterRamper(kDefaults[1]), ParameterRamper(kDefaults[2]),
              ParameterRamper(kDefaults[3]), ParameterRamper(kDefaults[4])} {}

void SXDynaRageCompressorDSPKernel::init(int32_t channelCount, double rate) {
    SXDSPKernel::init(channelCount, rate);
    const auto wholeRate = int32_t(rate);
    const auto& v = data->values;
    // There are at least two stages, even for a one-channel stream; process uses only as many as
    // there are buffers.
    const auto stages = std::size_t(std::max(channelCount, 2));
    data->compressors.clear();
    data->compressors.reserve(stages);
    for (std::size_t c = 0; c < stages; ++c)
        data->compressors.push_back(std::make_unique<Compressor>(
            v[thresholdAddress], v[ratioAddress], v[attackDurationAddress], v[releaseDurationAddress], wholeRate));
    // One processor per channel, because each has a filter of its own to keep moving.
    data->rageProcessors.assign(stages, RageProcessor(wholeRate));
    for (auto& r : rampers) r.init();
}

void SXDynaRageCompressorDSPKernel::reset() {
    // Only the flag and the rampers are touched here; the compressors and rage stages keep their
    // state.
    resetted.store(true, std::memory_order_relaxed);
    for (auto& r : rampers) r.reset();
}

void SXDynaRageCompressorDSPKernel::setNow(AUParameterAddress address, float value) {
    if (!std::isfinite(value)) return;
    const float v = clampTo(kDirectRanges, address, value);
    handOff().perform([this, address, v] {
        data->values[address] = v;
        // process overwrites the stored values from the rampers in every frame, so a value written
        // to data alone would be lost at the next one.
        rampers[address].setImmediate(v);
    });
}

void SXDynaRageCompressorDSPKernel::setRageIsOn(bool on) {
    handOff().perform([this, on] { data->rageIsOn = on; });
}

void SXDynaRageCompressorDSPKernel::setParameter(AUParameterAddress address, float value) {
    if (!isKnown(address) || !std::isfinite(value)) return;
    // This path clamps to kParameterRanges, whereas setNow uses kDirectRanges.
    rampers[address].setUIValue(clampTo(kParameterRanges, address, value));
}

float SXDynaRageCompressorDSPKernel::getParameter(AUParameterAddress address) const {
    // Reports the value held for the interface rather than the one process is using at the moment;
    // an unknown address reads as 0.
    return isKnown(address) ? rampers[address].getUIValue() : 0.0f;
}

void SXDynaRageCompressorDSPKernel::startRamp(AUParameterAddress address, float value, uint32_t duration) {
    if (!isKnown(address) || !std::isfinite(value)) return;
    rampers[address].startRamp(clampTo(kParameterRanges, address, value), duration);
}

void SXDynaRageCompressorDSPKernel::process(uint32_t frameCount, uint32_t bufferOffset) {
    if (!inBufferListPtr || !outBufferListPtr) return;
    const UInt32 channels = std::min({inBufferListPtr->mNumberBuffers, outBufferListPtr->mNumberBuffers,
                                      UInt32(data->compressors.size())});
    auto& v = data->values;
    // Read once, so that the whole call is either processed or passed through.
    const bool running = isStarted();
    for (uint32_t i = 0; i < frameCount; ++i) {
        const uint32_t n = bufferOffset + i;
        // The rampers step once per frame, outside the channel loop. Stepping them per channel
        // would make a stereo ramp finish in half its time and give the two channels different
        // values.
        for (int p = 0; p < kParameterCount; ++p) v[std::size_t(p)] = rampers[std::size_t(p)].getAndStep();
        // Each call works out two exponentials per stage, for the attack and the release, which
        // makes this a costly part of the frame.
        for (auto& compressor : data->compressors)
            compressor->setParameters(v[thresholdAddress], v[ratioAddress], v[attackDurationAddress],
                                      v[releaseDurationAddress]);
        for (UInt32 c = 0; c < channels; ++c) {
            const float x = static_cast<const float*>(inBufferListPtr->mBuffers[c].mData)[n];
            float& out = static_cast<float*>(outBufferListPtr->mBuffers[c].mData)[n];
            // While stopped, neither stage sees the signal, so envelopes and filters resume from
            // where they were. The rampers above have moved on in the meantime.
            if (!running) {
                out = x;
                continue;
            }
            // The stage runs whether or not it is switched on, so that its filter keeps moving.
            const float raged = data->rageProcessors[c].doRage(x, v[rageAddress], v[rageAddress]);
            const float y = data->rageIsOn ? raged : x;
            // The rage stage's filter decays into subnormals after the sound: heard as the silence they are, on
            // threads that do not flush them too.
            const float compressed = data->compressors[c]->Process(y, false, 1.0f);
            // Anything smaller than the least normal float, about 1.18e-38, is written as zero.
            out = std::fabs(compressed) < std::numeric_limits<float>::min() ? 0.0f : compressed;
        }
    }
}
