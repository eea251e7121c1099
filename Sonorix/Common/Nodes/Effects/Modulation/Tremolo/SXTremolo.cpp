/*
 * Builds the tremolo node and carries its settings to the audio unit. make registers the
 * component, has the unit created and filled with the waveform, then looks up the two parameters
 * and sends the starting values. Later changes go through the setters, which pass a changed value
 * to send and keep a copy in an atomic for the getters. Without a unit the setters only update
 * those copies, and start and stop do nothing.
 */
#include "SXTremolo.h"

#include "AudioComponentDescriptions.h"
#include "AUParameterHelpers.h"
#include "SXComponent.h"
#include "SXLog.h"
#include "SXNodeUnitInstantiation.h"
#include "SXTremoloDSP.h"

#include <cmath>

AudioComponentDescription SXTremolo::ComponentDescription() {
    static const AudioComponentDescription description = AUDescription::effect("trem");
    return description;
}

std::shared_ptr<SXTable> SXTremolo::defaultWaveform() { return SXTable::make(SXTableType::positiveSine, 0, 4096); }

SXTremolo::SXTremolo(double frequency, double depth) : frequency_(frequency), depth_(depth) {}

std::shared_ptr<SXTremolo> SXTremolo::make(const std::shared_ptr<SXNode>& input, double frequency, double depth,
                                           const std::shared_ptr<SXTable>& waveform) {
    registerComponent<SXTremolo>();
    auto node = std::make_shared<SXTremolo>(frequency, depth);
    // The table goes to the kernel once the unit exists; without one the tremolo passes its input through.
    instantiateNodeUnit<SXTremolo, SXTremoloAudioUnit>(node, &SXTremolo::internalAU_, input,
                                                       [waveform](SXTremoloAudioUnit& au) {
                                                           if (!waveform) return;
                                                           // The table is given its size before any entry is
                                                           // written; the default waveform gives 4096, then
                                                           // indices 0 to 4095.
                                                           au.setupWaveform(int32_t(waveform->count()));
                                                           for (int64_t i = 0; i < waveform->count(); ++i)
                                                               au.setWaveformValue((*waveform)[i], uint32_t(i));
                                                       });
    auto& au = node->internalAU_;
    // The node is returned even so, never null: its parameters stay null and its getters still
    // report the values given.
    if (!au || !au->parameterTree()) {
        SXLog("Parameter Tree Failed");
        return node;
    }
    node->frequencyParameter_ = parameterForKey(*au->parameterTree(), "frequency");
    node->depthParameter_ = parameterForKey(*au->parameterTree(), "depth");
    // Sent directly rather than through setFrequency and setDepth: the constructor has already
    // stored these values, so the setters would see no change and send nothing.
    au->setParameterImmediatelyWithAddress(SXTremoloDSP::frequencyAddress, float(frequency));
    au->setParameterImmediatelyWithAddress(SXTremoloDSP::depthAddress, float(depth));
    return node;
}

// Dereferences internalAU_ unchecked, so callers test it first. Once the unit is set up, the value
// goes through the parameter; before that it is written straight to the address, without a glide.
void SXTremolo::send(const std::shared_ptr<AUParameter>& parameter, AUParameterAddress address, double value) {
    if (internalAU_->isSetUp()) {
        if (parameter) parameter->setValue(AUValue(value));
    } else {
        internalAU_->setParameterImmediatelyWithAddress(address, float(value));
    }
}

// A rate, depth or glide that is not a finite number would reach every sample: it changes nothing.
void SXTremolo::setFrequency(double frequency) {
    if (!std::isfinite(frequency)) return;
    // One load and one store: a second writer racing this one may send the same value twice, which is harmless.
    if (frequency != frequency_.load(std::memory_order_relaxed) && internalAU_)
        send(frequencyParameter_, SXTremoloDSP::frequencyAddress, frequency);
    // Stored with or without a unit, so that the getter returns the last finite value and the next
    // call compares against it.
    frequency_.store(frequency, std::memory_order_relaxed);
}

void SXTremolo::setDepth(double depth) {
    if (!std::isfinite(depth)) return;
    if (depth != depth_.load(std::memory_order_relaxed) && internalAU_)
        send(depthParameter_, SXTremoloDSP::depthAddress, depth);
    depth_.store(depth, std::memory_order_relaxed);
}

void SXTremolo::setRampDuration(double seconds) {
    if (!std::isfinite(seconds)) return;
    // Goes by address because the unit's tree has no parameter for the ramp duration.
    if (internalAU_) internalAU_->setParameterWithAddress(SXTremoloDSP::rampDurationAddress, float(seconds));
    rampDuration_.store(seconds, std::memory_order_relaxed);
}

void SXTremolo::start() {
    if (internalAU_) internalAU_->start();
}

void SXTremolo::stop() {
    if (internalAU_) internalAU_->stop();
}
