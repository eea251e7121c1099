/*
 * Creates a booster node and forwards its gains, ramp duration and ramp type to the audio unit.
 * make sets the unit's initial values directly; later gain changes go through sendGain, which
 * picks the ramped parameter or the immediate write depending on whether the unit is set up. The
 * current settings are kept in atomics on the node, so they can be read from other threads and
 * survive without a unit. The decibel functions are only another view of the common gain.
 */
#include "SXBooster.h"

#include "AudioComponentDescriptions.h"
#include "AUParameterHelpers.h"
#include "SXBoosterDSP.h"
#include "SXComponent.h"
#include "SXLog.h"
#include "SXNodeUnitInstantiation.h"

#include <cmath>

AudioComponentDescription SXBooster::ComponentDescription() {
    static const AudioComponentDescription description = AUDescription::effect("bstr");
    return description;
}

SXBooster::SXBooster(double gain) : gain_(gain), leftGain_(gain), rightGain_(gain) {}

std::shared_ptr<SXBooster> SXBooster::make(const std::shared_ptr<SXNode>& input, double gain) {
    registerComponent<SXBooster>();
    auto node = std::make_shared<SXBooster>(gain);
    instantiateNodeUnit(node, &SXBooster::internalAU_, input);
    auto& au = node->internalAU_;
    if (!au || !au->parameterTree()) {
        SXLog("Parameter Tree Failed");
        // Without the unit the setters merely store their values.
        return node;
    }
    node->leftGainParameter_ = parameterForKey(*au->parameterTree(), "leftGain");
    node->rightGainParameter_ = parameterForKey(*au->parameterTree(), "rightGain");
    // Written immediately, so the booster begins at the requested gain and does not glide there
    // from the unit's default.
    au->setParameterImmediatelyWithAddress(SXBoosterDSP::leftGainAddress, float(gain));
    au->setParameterImmediatelyWithAddress(SXBoosterDSP::rightGainAddress, float(gain));
    au->setParameterImmediatelyWithAddress(SXBoosterDSP::rampDurationAddress, float(node->rampDuration()));
    au->setRampType(node->rampType());
    au->setParameterWithAddress(SXBoosterDSP::rampTypeAddress, float(node->rampType().rawValue()));
    return node;
}

void SXBooster::sendGain(const std::shared_ptr<AUParameter>& parameter, AUParameterAddress address, double value) {
    // The caller must have checked internalAU_. A unit that is set up takes the gain through its
    // parameter, and a missing parameter then means nothing is sent.
    if (internalAU_->isSetUp()) {
        if (parameter) parameter->setValue(AUValue(value));
    } else {
        internalAU_->setParameterImmediatelyWithAddress(address, float(value));
    }
}

// The gains are not clamped, but one that is not a finite number would turn every sample into one: it changes
// nothing, as does such a ramp duration.
void SXBooster::setGain(double gain) {
    if (!std::isfinite(gain)) return;
    // One load and one store: a second writer racing this one may send the same value twice, which is harmless.
    if (gain != gain_.load(std::memory_order_relaxed) && internalAU_) {
        sendGain(leftGainParameter_, SXBoosterDSP::leftGainAddress, gain);
        sendGain(rightGainParameter_, SXBoosterDSP::rightGainAddress, gain);
    }
    // Relaxed order is enough because the gain stands alone: no other data is published through
    // it.
    gain_.store(gain, std::memory_order_relaxed);
}

void SXBooster::setLeftGain(double gain) {
    if (!std::isfinite(gain)) return;
    if (gain != leftGain_.load(std::memory_order_relaxed) && internalAU_)
        sendGain(leftGainParameter_, SXBoosterDSP::leftGainAddress, gain);
    leftGain_.store(gain, std::memory_order_relaxed);
}

void SXBooster::setRightGain(double gain) {
    if (!std::isfinite(gain)) return;
    if (gain != rightGain_.load(std::memory_order_relaxed) && internalAU_)
        sendGain(rightGainParameter_, SXBoosterDSP::rightGainAddress, gain);
    rightGain_.store(gain, std::memory_order_relaxed);
}

// Follows the common gain, not the separate left and right ones. A gain of 1 gives 0 dB, 0.5 about
// -6.02 dB, and 0 gives minus infinity.
double SXBooster::dB() const { return 20 * std::log10(gain()); }

// 20 dB becomes a gain of 10, and minus infinity becomes 0. A value so large that the power
// overflows to infinity is dropped by the finite check in setGain.
void SXBooster::setDB(double dB) { setGain(std::pow(10.0, dB / 20)); }

void SXBooster::setRampDuration(double seconds) {
    if (!std::isfinite(seconds)) return;
    if (internalAU_) {
        // The duration goes both to the unit and, as a float, to the DSP's own parameter; the two
        // have to be kept in step.
        internalAU_->setRampDuration(seconds);
        internalAU_->setParameterWithAddress(SXBoosterDSP::rampDurationAddress, float(seconds));
    }
    rampDuration_.store(seconds, std::memory_order_relaxed);
}

void SXBooster::setRampType(SXSettings::RampType type) {
    if (internalAU_) {
        internalAU_->setRampType(type);
        // Parameters carry floats, so the ramp type travels as its raw value.
        internalAU_->setParameterWithAddress(SXBoosterDSP::rampTypeAddress, float(type.rawValue()));
    }
    rampType_.store(type, std::memory_order_relaxed);
}

void SXBooster::start() {
    if (internalAU_) internalAU_->start();
}

void SXBooster::stop() {
    if (internalAU_) internalAU_->stop();
}
