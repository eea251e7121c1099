#include "SXOscillator.h"

#include "AudioComponentDescriptions.h"
#include "AUParameterHelpers.h"
#include "SXComponent.h"
#include "SXLog.h"
#include "SXNodeUnitInstantiation.h"
#include "SXUnitWaveform.h"

AudioComponentDescription SXOscillator::ComponentDescription() {
    static const AudioComponentDescription description = AUDescription::generator("oscl");
    return description;
}

SXOscillator::SXOscillator(const Values& values) {
    for (std::size_t p = 0; p < parameterCount; ++p) values_[p].store(values[p], std::memory_order_relaxed);
    publish("rampDuration", this, &SXOscillator::rampDuration, &SXOscillator::setRampDuration);
    for (std::size_t p = 0; p < parameterCount; ++p)
        publish<double>(SXOscillatorDSP::parameters[p].identifier, [this, p] { return parameterValue(p); },
                        [this, p](double value) { setParameterValue(p, value); });
}

std::shared_ptr<SXOscillator> SXOscillator::make() {
    return make(SXTable::make(SXTableType::sine, 0, 4096), defaultFrequency, defaultAmplitude, defaultDetuningOffset,
                defaultDetuningMultiplier);
}

std::shared_ptr<SXOscillator> SXOscillator::make(const std::shared_ptr<SXTable>& waveform, double frequency,
                                                 double amplitude, double detuningOffset, double detuningMultiplier) {
    registerComponent<SXOscillator>();
    const Values values{frequency, amplitude, detuningOffset, detuningMultiplier};
    auto node = std::make_shared<SXOscillator>(values);
    node->waveform_ = waveform;
    instantiateNodeUnit<SXOscillator, SXOscillatorAudioUnit>(
        node, &SXOscillator::internalAU_, nullptr,
        [waveform](SXOscillatorAudioUnit& au) { SXUnitWaveform::handOver(au, waveform.get()); });
    auto& au = node->internalAU_;
    if (!au || !au->parameterTree()) {
        SXLog("Parameter Tree Failed");
        return node;
    }
    for (std::size_t p = 0; p < parameterCount; ++p)
        node->parameters_[p] = parameterForKey(*au->parameterTree(), SXOscillatorDSP::parameters[p].identifier);
    for (std::size_t p = 0; p < parameterCount; ++p) au->setParameterImmediatelyWithAddress(p, float(values[p]));
    return node;
}

void SXOscillator::setParameterValue(std::size_t address, double value) {
    // One load and one store: a writer racing this one may send the same value twice, which is harmless.
    if (value != parameterValue(address) && internalAU_) {
        if (internalAU_->isSetUp()) {
            if (parameters_[address]) parameters_[address]->setValue(AUValue(value));
        } else {
            internalAU_->setParameterImmediatelyWithAddress(address, float(value));
        }
    }
    values_[address].store(value, std::memory_order_relaxed);
    didChangeValue(SXOscillatorDSP::parameters[address].identifier);
}

void SXOscillator::setRampDuration(double seconds) {
    if (internalAU_) {
        internalAU_->setRampDuration(seconds);
        internalAU_->setParameterWithAddress(SXOscillatorDSP::rampDurationAddress, float(seconds));
    }
    rampDuration_.store(seconds, std::memory_order_relaxed);
    didChangeValue("rampDuration");
}

void SXOscillator::start() {
    if (internalAU_) internalAU_->start();
}

void SXOscillator::stop() {
    if (internalAU_) internalAU_->stop();
}
