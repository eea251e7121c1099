/*
 * Publishes levels, threshold and running state by key and forwards settings to the measuring
 * unit. make() registers the component, then creates the node and configures its unit in a
 * callback. The node keeps its own threshold and mode, which can be read without a unit, while
 * levels and running state are read from the unit itself.
 */
#include "SXAmplitudeTracker.h"

#include "AudioComponentDescriptions.h"
#include "SXComponent.h"
#include "SXLog.h"
#include "SXNodeUnitInstantiation.h"

#include <cmath>

AudioComponentDescription SXAmplitudeTracker::ComponentDescription() { return AUDescription::effect("rmsq"); }

void SXAmplitudeTracker::registerUnit() { registerComponent<SXAmplitudeTracker>(); }

SXAmplitudeTracker::SXAmplitudeTracker() {
    publish("threshold", this, &SXAmplitudeTracker::threshold, &SXAmplitudeTracker::setThreshold);
    // These closures compute the value at each read and capture the raw this, so they are valid
    // only while the node lives.
    publishReadOnly("leftAmplitude", [this] { return NSNumber(leftAmplitude()); });
    publishReadOnly("rightAmplitude", [this] { return NSNumber(rightAmplitude()); });
    publishReadOnly("amplitude", [this] { return NSNumber(amplitude()); });
    publishReadOnly("isStarted", [this] { return NSNumber(isStarted()); });
}

SXAmplitudeTracker::~SXAmplitudeTracker() { SXLog("* SXAmplitudeTracker"); }

std::shared_ptr<SXAmplitudeTracker> SXAmplitudeTracker::make(const std::shared_ptr<SXNode>& input,
                                                             double halfPowerPoint, double threshold,
                                                             ThresholdCallback thresholdCallback) {
    registerUnit();
    auto node = std::make_shared<SXAmplitudeTracker>();
    // Stored outside the set-up callback, so threshold() gives the requested value even if no unit
    // is made.
    node->threshold_.store(threshold, std::memory_order_relaxed);
    // The set-up callback owns copies of its values and does not depend on this call's arguments.
    instantiateNodeUnit<SXAmplitudeTracker, SXAmplitudeTrackerAudioUnit>(
        node, &SXAmplitudeTracker::internalAU_, input,
        [halfPowerPoint, threshold, callback = std::move(thresholdCallback)](SXAmplitudeTrackerAudioUnit& au) {
            au.setThresholdCallback(callback);
            au.setHalfPowerPoint(float(halfPowerPoint));
            au.setThreshold(float(threshold));
        });
    return node;
}

void SXAmplitudeTracker::setThreshold(double threshold) {
    if (!std::isfinite(threshold)) return;  // no level to cross: the threshold stays
    if (internalAU_) internalAU_->setThreshold(float(threshold));
    // The node keeps the full double while the unit gets a float, so a threshold of 0.1 reads back
    // exactly as set.
    threshold_.store(threshold, std::memory_order_relaxed);
    didChangeValue("threshold");
}

// The mode has no published key, so no change is announced. The unit receives the raw value, for
// example 1 for maxRMS.
void SXAmplitudeTracker::setMode(AmplitudeTrackingMode mode) {
    mode_.store(mode, std::memory_order_relaxed);
    if (internalAU_) internalAU_->setMode(int32_t(mode));
}

void SXAmplitudeTracker::start() {
    // A repeated start neither reaches the unit nor announces a change; without a unit there is
    // nothing to start.
    if (!internalAU_ || isStarted()) return;
    internalAU_->start();
    didChangeValue("isStarted");
}

void SXAmplitudeTracker::stop() {
    if (!internalAU_ || !isStarted()) return;
    internalAU_->stop();
    didChangeValue("isStarted");
}
