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
    // A glide mends a step in the sound; with none in the filters, the sound to come starts at the value.
    rampers[address].startRamp(clampValue(address, value), holdsSound() ? duration : 0);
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

void SXRhinoGuitarProcessorDSPKernel::clearHistory() {
    for (auto& rage : data->rageProcessors) rage.filter.x1 = rage.filter.x2 = rage.filter.y1 = rage.filter.y2 = 0;
    for (auto& band : data->equalisers) band.x1 = band.x2 = band.y1 = band.y2 = 0;
}

bool SXRhinoGuitarProcessorDSPKernel::holdsSound() const {
    for (const auto& rage : data->rageProcessors)
        if (!holdsNothing(rage.filter)) return true;
    for (const auto& band : data->equalisers)
        if (!holdsNothing(band)) return true;
    return false;
}

bool SXRhinoGuitarProcessorDSPKernel::isAtRest() const {
    if (!rampersAreSettled()) return false;
    for (std::size_t p = 0; p < kParameterCount; ++p)
        if (data->values[p] != rampers[p].internalData().goal) return false;
    return !holdsSound();
}

namespace {

// Both channels side by side, channel c in lane c: the filters step both at once, each lane with exactly the
// products and sums a single channel's step makes.
using Lanes = float __attribute__((vector_size(16)));
using PairOfFloats = float __attribute__((vector_size(8)));
using PairOfDoubles = double __attribute__((vector_size(16)));

struct LaneCoefficients {
    Lanes b0, b1, b2, a1, a2;
};

// One field of both channels' filters; a mono format's right lane reads the unused right filter.
template <typename Filter>
Lanes lanes(Filter* const filters[2], float Filter::*field) {
    return Lanes{filters[0]->*field, filters[1]->*field};
}

template <typename Filter>
LaneCoefficients coefficientsOf(Filter* const f[2]) {
    return {lanes(f, &Filter::b0), lanes(f, &Filter::b1), lanes(f, &Filter::b2), lanes(f, &Filter::a1),
            lanes(f, &Filter::a2)};
}

// The histories go back to the channels rendered; the coefficients were only read.
template <typename Filter>
void storeHistory(Filter* const f[2], uint32_t channels, Lanes x1, Lanes x2, Lanes y1, Lanes y2) {
    for (uint32_t c = 0; c < channels; ++c) f[c]->x1 = x1[c], f[c]->x2 = x2[c], f[c]->y1 = y1[c], f[c]->y2 = y2[c];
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
    // Each channel's four filters in turn: the softening low-pass, then the high, mid and low bands. Each one's
    // input is the output of the one before, and the input history it holds is that one's output history: both
    // start at zero, step together and are flushed alike. The cascade therefore keeps each history once, which
    // leaves it room in registers. A mono format steps the right lane on zeros and keeps nothing of it.
    DravikFilter* const soften[2] = {&rage[0].filter, &rage[1].filter};
    Equalisator* const high[2] = {&eq[2], &eq[5]};
    Equalisator* const mid[2] = {&eq[1], &eq[4]};
    Equalisator* const low[2] = {&eq[0], &eq[3]};
    const LaneCoefficients softenC = coefficientsOf(soften), highC = coefficientsOf(high),
                           midC = coefficientsOf(mid), lowC = coefficientsOf(low);
    Lanes in1 = lanes(soften, &DravikFilter::x1), in2 = lanes(soften, &DravikFilter::x2);
    Lanes soft1 = lanes(soften, &DravikFilter::y1), soft2 = lanes(soften, &DravikFilter::y2);
    Lanes high1 = lanes(high, &Equalisator::y1), high2 = lanes(high, &Equalisator::y2);
    Lanes mid1 = lanes(mid, &Equalisator::y1), mid2 = lanes(mid, &Equalisator::y2);
    Lanes low1 = lanes(low, &Equalisator::y1), low2 = lanes(low, &Equalisator::y2);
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
        // The arctangents take every vector register: they run over the whole run apart from the filters, whose
        // history then stays in registers.
        for (uint32_t c = 0; c < (twins ? 1 : channels); ++c)
            rage[c].saturateRun(in[c] + at, preGain, saturated[c].data(), run);
        const float* left = saturated[0].data();
        const float* right = twins ? left : saturated[1].data();
        float* const outLeft = out[0] + at;
        float* const outRight = channels == 2 ? out[1] + at : nullptr;
        for (uint32_t i = 0; i < run; ++i) {
            const Lanes x = {left[i], right[i], 0, 0};
            const Lanes softened = biquadOutput(softenC, x, in1, in2, soft1, soft2);
            const Lanes highs = biquadOutput(highC, softened, soft1, soft2, high1, high2);
            const Lanes mids = biquadOutput(midC, highs, high1, high2, mid1, mid2);
            const Lanes lows = biquadOutput(lowC, mids, mid1, mid2, low1, low2);
            in2 = in1, in1 = x;
            soft2 = soft1, soft1 = softened;
            high2 = high1, high1 = highs;
            mid2 = mid1, mid1 = mids;
            low2 = low1, low1 = lows;
            // postGain * float(compensation * double(x)), lane by lane.
            const PairOfDoubles wide =
                __builtin_convertvector(__builtin_shufflevector(lows, lows, 0, 1), PairOfDoubles);
            const PairOfFloats y = postGains * __builtin_convertvector(compensations * wide, PairOfFloats);
            outLeft[i] = y[0];
            if (outRight) outRight[i] = y[1];
        }
        done += run;
    }
    storeHistory(soften, channels, in1, in2, soft1, soft2);
    storeHistory(high, channels, soft1, soft2, high1, high2);
    storeHistory(mid, channels, high1, high2, mid1, mid2);
    storeHistory(low, channels, mid1, mid2, low1, low2);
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
