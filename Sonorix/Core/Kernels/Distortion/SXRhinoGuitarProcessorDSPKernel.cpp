#include "SXRhinoGuitarProcessorDSPKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr bool isKnown(AUParameterAddress address) {
    return address < AUParameterAddress(SXRhinoGuitarProcessorDSPKernel::kParameterCount);
}

}  // namespace

SXRhinoGuitarProcessorDSPKernel::SXRhinoGuitarProcessorDSPKernel()
    : data(std::make_unique<InternalData>()),
      rampers{ParameterRamper(kRanges[0].initial), ParameterRamper(kRanges[1].initial),
              ParameterRamper(kRanges[2].initial), ParameterRamper(kRanges[3].initial),
              ParameterRamper(kRanges[4].initial), ParameterRamper(kRanges[5].initial)} {}

float SXRhinoGuitarProcessorDSPKernel::clampValue(AUParameterAddress address, float value) {
    const Range& r = kRanges[address];
    return std::clamp(value, r.min, r.max);
}

void SXRhinoGuitarProcessorDSPKernel::init(int32_t channelCount, double rate) {
    SXDSPKernel::init(channelCount, rate);
    // The saturation stages take the rate as a whole number, as their filter was designed for.
    const auto wholeRate = int32_t(float(rate));
    data->rageProcessors = {RageProcessor(wholeRate), RageProcessor(wholeRate)};
    data->equalisers = {};
    equalisersDesigned = false;
    for (auto& r : rampers) r.init();
}

void SXRhinoGuitarProcessorDSPKernel::reset() {
    resetted.store(true, std::memory_order_relaxed);
    for (auto& r : rampers) r.reset();
}

void SXRhinoGuitarProcessorDSPKernel::setNow(AUParameterAddress address, float value) {
    const float v = clampValue(address, value);
    handOff().perform([this, address, v] {
        data->values[address] = v;
        rampers[address].setImmediate(v);
    });
}

void SXRhinoGuitarProcessorDSPKernel::setParameter(AUParameterAddress address, float value) {
    if (!isKnown(address)) return;
    rampers[address].setUIValue(clampValue(address, value));
}

float SXRhinoGuitarProcessorDSPKernel::getParameter(AUParameterAddress address) const {
    return isKnown(address) ? rampers[address].getUIValue() : 0.0f;
}

void SXRhinoGuitarProcessorDSPKernel::startRamp(AUParameterAddress address, float value, uint32_t duration) {
    if (!isKnown(address)) return;
    rampers[address].startRamp(clampValue(address, value), duration);
}

void SXRhinoGuitarProcessorDSPKernel::updateEqualisers() {
    const auto& v = data->values;
    const std::array<float, 3> bands{v[lowGainAddress], v[midGainAddress], v[highGainAddress]};
    // Low and high band gains are scaled in single precision, the mid band's in double.
    // The designs depend only on the three band gains: while they hold still (no ramp running) the
    // coefficients are the ones already in place, and both channels share the same three designs.
    if (equalisersDesigned && bands == designedBandGains) return;
    const double rate = double(sampleRate);
    Equalisator* left = &data->equalisers[0];
    left[0].calc_filter_coeffs(Equalisator::lowShelf, 120, rate, 0.75, double(2.0f * bands[0]), false);
    left[1].calc_filter_coeffs(Equalisator::peaking, 2450, rate, 1.7, 2.5 * double(bands[1]), true);
    left[2].calc_filter_coeffs(Equalisator::highShelf, 6100, rate, 1.6, double(15.0f * bands[2]), false);
    for (std::size_t b = 0; b < 3; ++b) {
        Equalisator& right = data->equalisers[3 + b];
        right.b0 = left[b].b0, right.b1 = left[b].b1, right.b2 = left[b].b2;
        right.a1 = left[b].a1, right.a2 = left[b].a2;
    }
    designedBandGains = bands;
    equalisersDesigned = true;
}

bool SXRhinoGuitarProcessorDSPKernel::rampersAreSettled() const {
    for (const auto& r : rampers)
        if (r.internalData().samplesRemaining != 0) return false;
    return true;
}

namespace {

// Below this a filter's memory is far under anything audible (-400 dB); at zero input the rounding of the
// float filters can hold it there for ever, just above the denormal range, so it is flushed to exact zero.
constexpr float kSilence = 1e-20f;

void flush(float& value) {
    if (std::fabs(value) < kSilence) value = 0;
}

template <typename Filter>
void flushHistory(Filter& f) {
    flush(f.x1), flush(f.x2), flush(f.y1), flush(f.y2);
}

bool holdsNothing(const DravikFilter& f) { return f.x1 == 0 && f.x2 == 0 && f.y1 == 0 && f.y2 == 0; }
bool holdsNothing(const Equalisator& f) { return f.x1 == 0 && f.x2 == 0 && f.y1 == 0 && f.y2 == 0; }

}  // namespace

bool SXRhinoGuitarProcessorDSPKernel::isAtRest() const {
    if (!rampersAreSettled()) return false;
    for (std::size_t p = 0; p < kParameterCount; ++p)
        if (data->values[p] != rampers[p].internalData().goal) return false;
    for (const auto& rage : data->rageProcessors)
        if (!holdsNothing(rage.filter)) return false;
    for (const auto& band : data->equalisers)
        if (!holdsNothing(band)) return false;
    return true;
}

void SXRhinoGuitarProcessorDSPKernel::process(uint32_t frameCount, uint32_t bufferOffset) {
    if (!inBufferListPtr || !outBufferListPtr) return;
    // Only buffers both lists hold are read or written: an output with fewer channels than the input (or the
    // reverse) leaves the missing ones alone.
    const UInt32 shared = std::min(inBufferListPtr->mNumberBuffers, outBufferListPtr->mNumberBuffers);
    const UInt32 processed = std::min<UInt32>(shared, 2);
    float* in[2] = {};
    float* out[2] = {};
    for (UInt32 c = 0; c < processed; ++c) {
        in[c] = static_cast<float*>(inBufferListPtr->mBuffers[c].mData);
        out[c] = static_cast<float*>(outBufferListPtr->mBuffers[c].mData);
    }
    auto& v = data->values;
    const bool running = isStarted();
    // Settled rampers give their goal every frame: the values and the equaliser designs then hold for the call.
    const bool settled = rampersAreSettled();
    if (settled) {
        for (int p = 0; p < kParameterCount; ++p) v[std::size_t(p)] = rampers[std::size_t(p)].getAndStep();
        updateEqualisers();
    }
    for (uint32_t i = 0; i < frameCount; ++i) {
        const uint32_t n = bufferOffset + i;
        if (!settled) {
            for (int p = 0; p < kParameterCount; ++p) v[std::size_t(p)] = rampers[std::size_t(p)].getAndStep();
            updateEqualisers();
        }
        const float shape = 2.0f * v[distortionAddress];
        const double compensation = 1.0 / (double(v[distortionAddress]) * 0.8);
        for (UInt32 c = 0; c < processed; ++c) {
            float x = in[c][n];
            if (!running) {
                out[c][n] = x;
                continue;
            }
            x *= v[preGainAddress];
            x = data->rageProcessors[c].doRage(x, shape, shape);
            Equalisator* bands = &data->equalisers[std::size_t(c) * 3];
            x = bands[0].filter(bands[1].filter(bands[2].filter(x)));
            out[c][n] = v[postGainAddress] * float(compensation * double(x));
        }
    }
    for (auto& rage : data->rageProcessors) flushHistory(rage.filter);
    for (auto& band : data->equalisers) flushHistory(band);
    // Channels beyond the first two pass through.
    for (UInt32 c = processed; c < shared; ++c) {
        auto* src = static_cast<const float*>(inBufferListPtr->mBuffers[c].mData) + bufferOffset;
        auto* dst = static_cast<float*>(outBufferListPtr->mBuffers[c].mData) + bufferOffset;
        if (src != dst) std::memmove(dst, src, frameCount * sizeof(float));
    }
}
