/*
 * Holds the pan and ramp duration and carries their changes to the unit. make registers the
 * component, instantiates the unit and looks up its pan parameter; after that setPan picks its
 * route by whether the unit is set up. Values are stored and announced even when there is no unit
 * to receive them.
 */
#include "SXPanner.h"

#include "AudioComponentDescriptions.h"
#include "AUParameterHelpers.h"
#include "SXComponent.h"
#include "SXLog.h"
#include "SXNodeUnitInstantiation.h"
#include "SXPannerDSP.h"

#include <cmath>

AudioComponentDescription SXPanner::ComponentDescription() {
    static const AudioComponentDescription description = AUDescription::effect("pan2");
    return description;
}

SXPanner::SXPanner(double pan) : pan_(pan) {
    publish("rampDuration", this, &SXPanner::rampDuration, &SXPanner::setRampDuration);
    publish("pan", this, &SXPanner::pan, &SXPanner::setPan);
    // Worked out from the unit at each read, so observers learn of a change only through the
    // didChangeValue calls in start and stop.
    publishReadOnly("isStarted", [this] { return NSNumber(isStarted()); });
}

std::shared_ptr<SXPanner> SXPanner::make(const std::shared_ptr<SXNode>& input, double pan) {
    registerComponent<SXPanner>();
    auto node = std::make_shared<SXPanner>(pan);
    instantiateNodeUnit(node, &SXPanner::internalAU_, input);
    auto& au = node->internalAU_;
    if (!au || !au->parameterTree()) {
        SXLog("Parameter Tree Failed");
        // The node is still usable as a holder of values, but panParameter_ stays null.
        return node;
    }
    node->panParameter_ = parameterForKey(*au->parameterTree(), "pan");
    // The ramp duration is not sent: the kernel glides over its own default until rampDuration is written.
    au->setParameterImmediatelyWithAddress(SXPannerDSP::panAddress, float(pan));
    return node;
}

void SXPanner::setPan(double pan) {
    if (!std::isfinite(pan)) return;  // no place between left and right: the pan stays
    // Compared before the store below, while pan() still gives the old value. An equal pan skips
    // the sending but is announced all the same.
    if (pan != this->pan() && internalAU_) {
        if (internalAU_->isSetUp()) {
            if (panParameter_) panParameter_->setValue(AUValue(pan));
        } else {
            internalAU_->setParameterImmediatelyWithAddress(SXPannerDSP::panAddress, float(pan));
        }
    }
    pan_.store(pan, std::memory_order_relaxed);
    didChangeValue("pan");
}

void SXPanner::setRampDuration(double seconds) {
    if (!std::isfinite(seconds)) return;  // no duration in samples: the glide stays as it was
    if (internalAU_) {
        // Two separate writes: this one updates the unit's own copy, the next sends the duration
        // to the kernel by address.
        internalAU_->setRampDuration(seconds);
        internalAU_->setParameterWithAddress(SXPannerDSP::rampDurationAddress, float(seconds));
    }
    rampDuration_.store(seconds, std::memory_order_relaxed);
    didChangeValue("rampDuration");
}

void SXPanner::start() {
    // A repeated start returns here, so observers hear only of real changes; stop does the same.
    if (!internalAU_ || isStarted()) return;
    internalAU_->start();
    didChangeValue("isStarted");
}

void SXPanner::stop() {
    if (!internalAU_ || !isStarted()) return;
    internalAU_->stop();
    // Announced after the unit has been told to stop, because the published getter asks the unit
    // for its state.
    didChangeValue("isStarted");
}
