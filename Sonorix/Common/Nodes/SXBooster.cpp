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
        return node;
    }
    node->leftGainParameter_ = parameterForKey(*au->parameterTree(), "leftGain");
    node->rightGainParameter_ = parameterForKey(*au->parameterTree(), "rightGain");
    au->setParameterImmediatelyWithAddress(SXBoosterDSP::leftGainAddress, float(gain));
    au->setParameterImmediatelyWithAddress(SXBoosterDSP::rightGainAddress, float(gain));
    au->setParameterImmediatelyWithAddress(SXBoosterDSP::rampDurationAddress, float(node->rampDuration_));
    au->setRampType(node->rampType_);
    au->setParameterWithAddress(SXBoosterDSP::rampTypeAddress, float(node->rampType_.rawValue()));
    return node;
}

void SXBooster::sendGain(const std::shared_ptr<AUParameter>& parameter, AUParameterAddress address, double value) {
    if (internalAU_->isSetUp()) {
        if (parameter) parameter->setValue(AUValue(value));
    } else {
        internalAU_->setParameterImmediatelyWithAddress(address, float(value));
    }
}

void SXBooster::setGain(double gain) {
    if (gain != gain_ && internalAU_) {
        sendGain(leftGainParameter_, SXBoosterDSP::leftGainAddress, gain);
        sendGain(rightGainParameter_, SXBoosterDSP::rightGainAddress, gain);
    }
    gain_ = gain;
}

void SXBooster::setLeftGain(double gain) {
    if (gain != leftGain_ && internalAU_) sendGain(leftGainParameter_, SXBoosterDSP::leftGainAddress, gain);
    leftGain_ = gain;
}

void SXBooster::setRightGain(double gain) {
    if (gain != rightGain_ && internalAU_) sendGain(rightGainParameter_, SXBoosterDSP::rightGainAddress, gain);
    rightGain_ = gain;
}

double SXBooster::dB() const { return 20 * std::log10(gain_); }

void SXBooster::setDB(double dB) { setGain(std::pow(10.0, dB / 20)); }

void SXBooster::setRampDuration(double seconds) {
    if (internalAU_) {
        internalAU_->setRampDuration(seconds);
        internalAU_->setParameterWithAddress(SXBoosterDSP::rampDurationAddress, float(seconds));
    }
    rampDuration_ = seconds;
}

void SXBooster::setRampType(SXSettings::RampType type) {
    if (internalAU_) {
        internalAU_->setRampType(type);
        internalAU_->setParameterWithAddress(SXBoosterDSP::rampTypeAddress, float(type.rawValue()));
    }
    rampType_ = type;
}

void SXBooster::start() {
    if (internalAU_) internalAU_->start();
}

void SXBooster::stop() {
    if (internalAU_) internalAU_->stop();
}
