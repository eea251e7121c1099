#include "SXRhinoGuitarProcessorDSPKernel.h"

#include "BiquadStep.h"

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

namespace {

// Both channels side by side, channel c in lane c: the filters step both at once, each lane with exactly the
// products and sums a single channel's step makes.
using Lanes = float __attribute__((vector_size(16)));
using PairOfFloats = float __attribute__((vector_size(8)));
using PairOfDoubles = double __attribute__((vector_size(16)));

struct LaneBiquad {
    Lanes b0, b1, b2, a1, a2, y1, y2, x1, x2;
};

template <typename Filter>
LaneBiquad gather(const Filter& left, const Filter& right) {
    LaneBiquad lanes;
    lanes.b0 = Lanes{left.b0, right.b0}, lanes.b1 = Lanes{left.b1, right.b1}, lanes.b2 = Lanes{left.b2, right.b2};
    lanes.a1 = Lanes{left.a1, right.a1}, lanes.a2 = Lanes{left.a2, right.a2};
    lanes.y1 = Lanes{left.y1, right.y1}, lanes.y2 = Lanes{left.y2, right.y2};
    lanes.x1 = Lanes{left.x1, right.x1}, lanes.x2 = Lanes{left.x2, right.x2};
    return lanes;
}

// The history goes back; the coefficients were only read.
template <typename Filter>
void scatter(const LaneBiquad& lanes, Filter* const channels[2], uint32_t count) {
    for (uint32_t c = 0; c < count; ++c) {
        Filter& f = *channels[c];
        f.y1 = lanes.y1[c], f.y2 = lanes.y2[c], f.x1 = lanes.x1[c], f.x2 = lanes.x2[c];
    }
}

}  // namespace

void SXRhinoGuitarProcessorDSPKernel::render(float* const in[2], float* const out[2], uint32_t channels,
                                             uint32_t first, uint32_t frames, bool running) {
    if (!running) {
        for (uint32_t c = 0; c < channels; ++c)
            if (in[c] != out[c]) std::memmove(out[c] + first, in[c] + first, frames * sizeof(float));
        return;
    }
    if (channels == 0) return;
    const auto& v = data->values;
    const float preGain = v[preGainAddress];
    const float postGain = v[postGainAddress];
    const double compensation = 1.0 / (double(v[distortionAddress]) * 0.8);
    auto& rage = data->rageProcessors;
    for (auto& r : rage) r.setShape(2.0f * v[distortionAddress]);
    auto& eq = data->equalisers;
    // A mono format steps the right lane on zeros and keeps nothing of it.
    LaneBiquad soften = gather(rage[0].filter, rage[1].filter);
    LaneBiquad high = gather(eq[2], eq[5]);
    LaneBiquad mid = gather(eq[1], eq[4]);
    LaneBiquad low = gather(eq[0], eq[3]);
    auto& saturated = data->saturated;
    if (channels == 1) std::ranges::fill(saturated[1], 0.0f);
    // Equal samples through equal stages give equal results: a run the two channels share (as a mono source
    // gives them) is saturated once.
    const bool sameStages = channels == 2 && rage[0].saturatesAs(rage[1]);
    const PairOfDoubles compensations = {compensation, compensation};
    const PairOfFloats postGains = {postGain, postGain};
    for (uint32_t done = 0; done < frames;) {
        const uint32_t run = std::min(frames - done, kRunFrames);
        const uint32_t at = first + done;
        const bool twins = sameStages && std::memcmp(in[0] + at, in[1] + at, run * sizeof(float)) == 0;
        // The arctangents are library calls that take every vector register: they run apart from the filters,
        // whose history then stays in registers.
        for (uint32_t c = 0; c < (twins ? 1 : channels); ++c) {
            const float* src = in[c] + at;
            float* dst = saturated[c].data();
            for (uint32_t i = 0; i < run; ++i) dst[i] = rage[c].saturate(src[i] * preGain);
        }
        const float* left = saturated[0].data();
        const float* right = twins ? left : saturated[1].data();
        float* const outLeft = out[0] + at;
        float* const outRight = channels == 2 ? out[1] + at : nullptr;
        for (uint32_t i = 0; i < run; ++i) {
            Lanes x = {left[i], right[i], 0, 0};
            x = biquadStep(soften, x);
            x = biquadStep(high, x);
            x = biquadStep(mid, x);
            x = biquadStep(low, x);
            // postGain * float(compensation * double(x)), lane by lane.
            const PairOfDoubles wide = __builtin_convertvector(__builtin_shufflevector(x, x, 0, 1), PairOfDoubles);
            const PairOfFloats y = postGains * __builtin_convertvector(compensations * wide, PairOfFloats);
            outLeft[i] = y[0];
            if (outRight) outRight[i] = y[1];
        }
        done += run;
    }
    DravikFilter* const softeners[2] = {&rage[0].filter, &rage[1].filter};
    Equalisator* const highs[2] = {&eq[2], &eq[5]};
    Equalisator* const mids[2] = {&eq[1], &eq[4]};
    Equalisator* const lows[2] = {&eq[0], &eq[3]};
    scatter(soften, softeners, channels);
    scatter(high, highs, channels);
    scatter(mid, mids, channels);
    scatter(low, lows, channels);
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
    const auto step = [&] {
        for (int p = 0; p < kParameterCount; ++p) v[std::size_t(p)] = rampers[std::size_t(p)].getAndStep();
        updateEqualisers();
    };
    // While a ramper moves, the values and the equaliser designs follow frame by frame. Settled rampers give
    // their goal at every step: from then on the values and designs hold for the rest of the call.
    uint32_t done = 0;
    for (; done < frameCount && !rampersAreSettled(); ++done) {
        step();
        render(in, out, processed, bufferOffset + done, 1, running);
    }
    if (done < frameCount) {
        step();
        render(in, out, processed, bufferOffset + done, frameCount - done, running);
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
