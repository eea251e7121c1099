/*
 * Multiplies each output channel by one Soundpipe ADSR envelope, driven by a gate that start and
 * stop flip. init creates the module, reset readies it, and process feeds it the ramped times and
 * level on every frame. setParameter does not touch the module: it moves the ramps' targets or
 * their shared duration.
 */
#include "SXAmplitudeEnvelopeDSP.h"

#include <algorithm>
#include <cmath>

SXAmplitudeEnvelopeDSP::SXAmplitudeEnvelopeDSP() {
    for (std::size_t p = 0; p < ramps_.size(); ++p) ramps_[p].setTarget(float(parameters[p].defaultValue), true);
}

SXAmplitudeEnvelopeDSP::~SXAmplitudeEnvelopeDSP() { destroyModule(); }

void SXAmplitudeEnvelopeDSP::destroyModule() {
    if (adsr_) sp_adsr_destroy(&adsr_);
    // process tests this flag before it computes, so it must fall along with the module.
    adsrReady_ = false;
}

void SXAmplitudeEnvelopeDSP::init(int32_t channels, double rate) {
    SXSoundpipeDSPBase::init(channels, rate);
    destroyModule();
    sp_adsr_create(&adsr_);
}

void SXAmplitudeEnvelopeDSP::reset() {
    if (!adsr_) return;
    // Init comes first because it writes the module's own defaults, which the table's then
    // replace. The flag rises last, once the module is usable.
    sp_adsr_init(sp, adsr_);
    adsr_->atk = float(parameters[attackDurationAddress].defaultValue);
    adsr_->dec = float(parameters[decayDurationAddress].defaultValue);
    adsr_->sus = float(parameters[sustainLevelAddress].defaultValue);
    adsr_->rel = float(parameters[releaseDurationAddress].defaultValue);
    adsrReady_ = true;
}

void SXAmplitudeEnvelopeDSP::deinit() { destroyModule(); }

void SXAmplitudeEnvelopeDSP::start() {
    gate_.store(1.0f, std::memory_order_relaxed);
    SXSoundpipeDSPBase::start();
}

void SXAmplitudeEnvelopeDSP::stop() {
    gate_.store(0.0f, std::memory_order_relaxed);
    SXSoundpipeDSPBase::stop();
}

void SXAmplitudeEnvelopeDSP::setParameter(AUParameterAddress address, float value, bool immediate) {
    if (!std::isfinite(value)) return;
    if (address < ramps_.size()) {
        setRampTarget(ramps_[address], value, immediate);
    } else if (address == rampDurationAddress) {
        // One duration serves all four ramps: 0.5 s at 44100 Hz is 22050 samples, and a negative
        // time becomes 0.
        const auto samples = int64_t(std::trunc(float(std::trunc(sampleRate)) * value));
        for (auto& ramp : ramps_) ramp.setDurationInSamples(std::max<int64_t>(samples, 0));
    }
}

float SXAmplitudeEnvelopeDSP::getParameter(AUParameterAddress address) {
    if (address < ramps_.size()) return ramps_[address].getPendingTarget();
    if (address == rampDurationAddress) {
        const auto rate = int64_t(std::trunc(sampleRate));
        return rate > 0 ? float(ramps_[0].getDurationInSamples() / rate) : 0.0f;
    }
    return 0.0f;
}

void SXAmplitudeEnvelopeDSP::process(uint32_t frameCount, uint32_t bufferOffset) {
    if (!outBufferListPtr) return;
    const uint32_t inputs = inBufferListPtr ? inBufferListPtr->mNumberBuffers : 0;
    const uint32_t channels = std::min<uint32_t>(uint32_t(std::max(channelCount, 0)), outBufferListPtr->mNumberBuffers);
    // The gate is read once per call, so a start or stop during a call is heard from the next one.
    float gate = gate_.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < frameCount; ++i) {
        const uint32_t t = bufferOffset + i;
        // Ramps move only where the buffer position is a multiple of 8: with an offset of 5 the
        // first update comes at i = 3, and the frames before it keep the earlier values.
        if (t % 8 == 0) {
            for (auto& ramp : ramps_) ramp.valueAtSample(now + i);
        }
        envelope_ = 0;
        if (adsrReady_) {
            adsr_->atk = ramps_[attackDurationAddress].getValue();
            adsr_->dec = ramps_[decayDurationAddress].getValue();
            adsr_->sus = ramps_[sustainLevelAddress].getValue();
            adsr_->rel = ramps_[releaseDurationAddress].getValue();
            sp_adsr_compute(sp, adsr_, &gate, &envelope_);
        }
        for (uint32_t c = 0; c < channels; ++c) {
            // A channel without an input buffer counts as silence. The input is read before the
            // output is written, so a channel may use one buffer for both.
            const float in = c < inputs ? static_cast<const float*>(inBufferListPtr->mBuffers[c].mData)[t] : 0.0f;
            static_cast<float*>(outBufferListPtr->mBuffers[c].mData)[t] = in * envelope_;
        }
    }
}

SXDSPBase* createAmplitudeEnvelopeDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXAmplitudeEnvelopeDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
