/*
 * Generates one table-oscillator sample per frame and copies it to the output channels. Parameter
 * changes set targets on four ramps; process evaluates the ramps, combines them into the
 * oscillator's frequency and amplitude, then computes the sample. init must come before process,
 * which returns without writing while there is no oscillator.
 */
#include "SXOscillatorDSP.h"

#include "SXRampDuration.h"

#include <algorithm>
#include <cmath>

SXOscillatorDSP::SXOscillatorDSP() {
    for (std::size_t p = 0; p < parameters.size(); ++p) ramps_[p].setTarget(float(parameters[p].defaultValue), true);
}

SXOscillatorDSP::~SXOscillatorDSP() { deinit(); }

void SXOscillatorDSP::init(int32_t channels, double rate) {
    SXSoundpipeDSPBase::init(channels, rate);
    stop();
    deinit();  // every allocation of render resources starts a fresh oscillator on the present table
    sp_osc_create(&osc_);
    sp_osc_init(sp, osc_, waveform_.table(), 0);
    osc_->freq = 440;
    osc_->amp = 1;
}

void SXOscillatorDSP::deinit() {
    if (osc_) sp_osc_destroy(&osc_);
}

void SXOscillatorDSP::setParameter(AUParameterAddress address, float value, bool immediate) {
    if (!std::isfinite(value)) return;
    if (address < parameters.size()) {
        const SXFilterParameter& range = parameters[address];
        setRampTarget(ramps_[address], std::clamp(value, float(range.lower), float(range.upper)), immediate);
    } else if (address == rampDurationAddress) {
        const int64_t samples = SXRampDuration::samples(sampleRate, value);
        for (auto& ramp : ramps_) ramp.setDurationInSamples(samples);
    }
}

float SXOscillatorDSP::getParameter(AUParameterAddress address) {
    if (address < parameters.size()) return ramps_[address].getPendingTarget();
    // setParameter gives the four ramps the same duration, so the first one answers for them.
    if (address == rampDurationAddress) return SXRampDuration::seconds(sampleRate, ramps_[0]);
    return 0.0f;
}

void SXOscillatorDSP::process(uint32_t frameCount, uint32_t bufferOffset) {
    if (!outBufferListPtr || !osc_) return;
    const uint32_t channels = std::min(uint32_t(std::max(channelCount, 0)), outBufferListPtr->mNumberBuffers);
    // Gates the oscillator alone: the ramps still advance while silent, so a later start finds
    // them at their current values.
    const bool sounding = isStarted() && waveform_.hasValues();
    for (uint32_t i = 0; i < frameCount; ++i) {
        const uint32_t t = bufferOffset + i;
        // Ramps are evaluated where the buffer position is a multiple of 8 and hold in between.
        // With bufferOffset 5, frames 5 to 7 keep the previous values and the next evaluation
        // falls at 8, for time now + 3.
        if (t % 8 == 0)
            for (auto& ramp : ramps_) ramp.valueAtSample(now + i);
        osc_->freq = std::fma(ramps_[frequencyAddress].getValue(), ramps_[detuningMultiplierAddress].getValue(),
                              ramps_[detuningOffsetAddress].getValue());
        osc_->amp = ramps_[amplitudeAddress].getValue();
        float sample = 0;
        if (sounding) sp_osc_compute(sp, osc_, nullptr, &sample);
        for (uint32_t c = 0; c < channels; ++c) static_cast<float*>(outBufferListPtr->mBuffers[c].mData)[t] = sample;
    }
}

SXDSPBase* createOscillatorDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXOscillatorDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
