/*
 * Wraps the delay engine as a kernel with ramped parameters. setParameter hands targets to the
 * ramps; process steps them once per block, passes the values to the engine and lets Render do the
 * audio. The feedback also gets a slow 5 percent wobble at the LFO's frequency, computed from the
 * sample time rather than from stored phase.
 */
#include "SXModulatedDelayDSP.h"

#include "SXStereoChannels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

SXModulatedDelayDSP::SXModulatedDelayDSP(SXModulatedDelayType type)
    : SXModulatedDelay(type),
      parameters_(type == SXModulatedDelayTypeFlanger ? std::span<const SXFilterParameter>(flangerParameters)
                                                      : std::span<const SXFilterParameter>(chorusParameters)) {
    // The true flag sets each default at once, so a new kernel does not ramp up from zero.
    for (std::size_t p = 0; p < ramps_.size(); ++p) ramps_[p].setTarget(float(parameters_[p].defaultValue), true);
    // Depth starts at 0 until the node sets it.
    ramps_[depthAddress].setTarget(0, true);
}

// Both bases have an init, so each is called by its qualified name.
void SXModulatedDelayDSP::init(int32_t channels, double rate) {
    SXDSPBase::init(channels, rate);
    SXModulatedDelay::init(channels, rate);
}

void SXModulatedDelayDSP::deinit() { SXModulatedDelay::deinit(); }

void SXModulatedDelayDSP::setParameter(AUParameterAddress address, float value, bool immediate) {
    // NaN would pass through std::clamp unchanged, so non-finite values are dropped before they
    // reach a ramp.
    if (!std::isfinite(value)) return;
    if (address < ramps_.size()) {
        if (address == feedbackAddress || address == frequencyAddress) {
            const SXFilterParameter& p = parameters_[address];
            // The bounds depend on the type: a feedback of -2 becomes -0.95 for the flanger but 0
            // for the chorus.
            value = std::clamp(value, float(p.lower), float(p.upper));
        }
        setRampTarget(ramps_[address], value, immediate);
    } else if (address == rampDurationAddress) {
        // Converts seconds to whole samples: 0.5 s at 44100 Hz gives 22050, and a negative
        // duration ends up as 0.
        const auto samples = int64_t(std::trunc(float(std::trunc(sampleRate)) * value));
        for (auto& r : ramps_) r.setDurationInSamples(std::max<int64_t>(samples, 0));
    } else if (address == chorusModeAddress) {
        // Converting a float outside the int32_t range is undefined, so the value is held within
        // it before the cast.
        chorusMode_.store(int32_t(std::clamp(value, -2e9f, 2e9f)), std::memory_order_relaxed);
    }
}

float SXModulatedDelayDSP::getParameter(AUParameterAddress address) {
    // Reports the target last asked for, not the value the ramp has reached.
    if (address < ramps_.size()) return ramps_[address].getPendingTarget();
    if (address == rampDurationAddress) {
        const auto rate = int64_t(std::trunc(sampleRate));
        return rate > 0 ? float(ramps_[0].getDurationInSamples() / rate) : 0.0f;
    }
    if (address == chorusModeAddress) return float(chorusMode_.load(std::memory_order_relaxed));
    return 0.0f;
}

void SXModulatedDelayDSP::process(uint32_t frameCount, uint32_t bufferOffset) {
    if (!outBufferListPtr || outBufferListPtr->mNumberBuffers == 0) return;
    const uint32_t channels = std::min<uint32_t>(outBufferListPtr->mNumberBuffers, 2);
    const uint32_t inputs = inBufferListPtr ? inBufferListPtr->mNumberBuffers : 0;
    float* out[2] = {nullptr, nullptr};
    const float* in[2] = {nullptr, nullptr};
    for (uint32_t c = 0; c < channels; ++c) {
        out[c] = static_cast<float*>(outBufferListPtr->mBuffers[c].mData) + bufferOffset;
        if (c < inputs) {
            in[c] = static_cast<const float*>(inBufferListPtr->mBuffers[c].mData) + bufferOffset;
        } else {
            // A channel without input uses its own zeroed output as input, so the code below needs
            // no null check and the lines' tails still sound.
            std::memset(out[c], 0, frameCount * sizeof(float));
            in[c] = out[c];
        }
    }
    // The lines are stereo: every channel from the third on passes unchanged, running or not.
    SXStereoChannels(inBufferListPtr, outBufferListPtr, int32_t(outBufferListPtr->mNumberBuffers))
        .passFromThird(bufferOffset, frameCount);
    if (!isStarted()) {
        for (uint32_t c = 0; c < channels; ++c) {
            // In-place buffers need no copy; memmove also allows partly overlapping ones.
            if (in[c] != out[c]) std::memmove(out[c], in[c], frameCount * sizeof(float));
        }
        return;
    }
    // Read once, so a mode change from another thread takes effect at the next call, not in the
    // middle of this one.
    const int32_t mode = chorusMode_.load(std::memory_order_relaxed);
    const double offset = mode >= 1 && mode <= 3 ? 0.2 : 0.0;
    // The fallback rate keeps the division below from dividing by zero.
    const double rate = sampleRate > 0 ? sampleRate : 44100.0;
    // The last block may be shorter: 20 frames run as 8, 8 and 4.
    for (uint32_t k = 0; k < frameCount; k += 8) {
        const uint32_t n = std::min<uint32_t>(8, frameCount - k);
        // `now` is already the sample time of this segment's first frame.
        const int64_t t = now + k;
        for (auto& r : ramps_) r.valueAtSample(t);
        const float frequency = ramps_[frequencyAddress].getValue();
        setModFrequencyHz(frequency);
        setModDepth(ramps_[depthAddress].getValue());
        setDryWetMix(ramps_[dryWetMixAddress].getValue());
        const float fb = ramps_[feedbackAddress].getValue();
        // The wobble's phase at a sample time, in double and wrapped to the LFO's cycle before the sine: a fifth
        // of a sample (the chorus mode's offset) still counts after hours, where single precision loses it after
        // minutes.
        const double cyclesPerSample = double(frequency) / rate;
        // Returns a sine from -1 to 1: at 1 Hz and 44100 samples per second, time 11025 is a
        // quarter cycle and gives 1.
        const auto wobble = [cyclesPerSample](double time) {
            const double cycles = cyclesPerSample * time;
            return double(std::sin(float(2.0 * std::numbers::pi * (cycles - std::floor(cycles)))));
        };
        // At the upper feedback limit the wobble peaks at 0.95 * 1.05 = 0.9975, still below 1, so
        // the loop keeps decaying; a higher limit or a deeper wobble could break that.
        setLeftFeedback(float(fb * (1.0 + 0.05 * wobble(double(t)))));
        setRightFeedback(float(fb * (1.0 + 0.05 * wobble(double(t) + offset))));
        // In mono the second pointers stay null, which Render allows because it touches channel 1
        // only when channels is at least 2.
        const float* blockIn[2] = {in[0] + k, channels >= 2 ? in[1] + k : nullptr};
        float* blockOut[2] = {out[0] + k, channels >= 2 ? out[1] + k : nullptr};
        Render(channels, n, blockIn, blockOut);
    }
}

// The arguments are ignored; the caller must call init with the real rate before the delay lines
// can run.
SXDSPBase* createChorusDSP(int, double) { return new SXModulatedDelayDSP(SXModulatedDelayTypeChorus); }

SXDSPBase* createFlangerDSP(int, double) { return new SXModulatedDelayDSP(SXModulatedDelayTypeFlanger); }
