/*
 * Drives a compressor unit from values held as atomics on the node. make registers the component,
 * instantiates the unit, looks up its tree parameters and sends the starting values; a node built
 * by the constructor alone has no unit and only stores and publishes. Later changes of the five
 * numeric parameters run through send, which picks the unit's own setter or the tree parameter,
 * while the rage switch, the ramp duration, start and stop go straight to the unit.
 */
#include "SXDynaRageCompressor.h"

#include "AudioComponentDescriptions.h"
#include "AUParameterHelpers.h"
#include "SXComponent.h"
#include "SXLog.h"
#include "SXNodeUnitInstantiation.h"

#include <cmath>

AudioComponentDescription SXDynaRageCompressor::ComponentDescription() {
    static const AudioComponentDescription description = AUDescription::effect("dldr");
    return description;
}

SXDynaRageCompressor::SXDynaRageCompressor(double ratio, double threshold, double attackDuration,
                                           double releaseDuration, double rage, bool rageIsOn)
    : ratio_(ratio), threshold_(threshold), attackDuration_(attackDuration), releaseDuration_(releaseDuration),
      rage_(rage), rageIsOn_(rageIsOn) {
    publish("rampDuration", this, &SXDynaRageCompressor::rampDuration, &SXDynaRageCompressor::setRampDuration);
    publish("ratio", this, &SXDynaRageCompressor::ratio, &SXDynaRageCompressor::setRatio);
    publish("threshold", this, &SXDynaRageCompressor::threshold, &SXDynaRageCompressor::setThreshold);
    publish("attackDuration", this, &SXDynaRageCompressor::attackDuration, &SXDynaRageCompressor::setAttackDuration);
    publish("releaseDuration", this, &SXDynaRageCompressor::releaseDuration,
            &SXDynaRageCompressor::setReleaseDuration);
    publish("rage", this, &SXDynaRageCompressor::rage, &SXDynaRageCompressor::setRage);
    publish("rageIsOn", this, &SXDynaRageCompressor::rageIsOn, &SXDynaRageCompressor::setRageIsOn);
    // No flag is kept here: reading asks the unit, and writing goes through start or stop, so
    // without a unit it reads false and a write changes nothing.
    publish<bool>("isStarted", [this] { return isStarted(); }, [this](bool on) { on ? start() : stop(); });
}

std::shared_ptr<SXDynaRageCompressor> SXDynaRageCompressor::make(const std::shared_ptr<SXNode>& input, double ratio,
                                                                 double threshold, double attackDuration,
                                                                 double releaseDuration, double rage, bool rageIsOn) {
    // Registration comes first, since the description can only be instantiated once its component
    // is known.
    registerComponent<SXDynaRageCompressor>();
    auto node = std::make_shared<SXDynaRageCompressor>(ratio, threshold, attackDuration, releaseDuration, rage,
                                                       rageIsOn);
    instantiateNodeUnit(node, &SXDynaRageCompressor::internalAU_, input);
    auto& au = node->internalAU_;
    // The node is returned even so, with null parameters and the starting values not sent to the
    // unit.
    if (!au || !au->parameterTree()) {
        SXLog("Parameter Tree Failed");
        return node;
    }
    const auto& tree = *au->parameterTree();
    node->ratioParameter_ = parameterForKey(tree, "ratio");
    node->thresholdParameter_ = parameterForKey(tree, "threshold");
    node->attackDurationParameter_ = parameterForKey(tree, "attackDuration");
    node->releaseDurationParameter_ = parameterForKey(tree, "releaseDuration");
    node->rageParameter_ = parameterForKey(tree, "rage");
    // The constructor has already stored these values, so the node's numeric setters would find
    // them unchanged and send nothing; the unit is therefore called directly.
    au->setRatio(float(ratio));
    au->setThreshold(float(threshold));
    au->setAttackDuration(float(attackDuration));
    au->setReleaseDuration(float(releaseDuration));
    au->setRage(float(rage));
    au->setRageIsOn(rageIsOn);
    return node;
}

void SXDynaRageCompressor::send(std::atomic<double>& stored, double value,
                                const std::shared_ptr<AUParameter>& parameter, UnitSetter setter, const char* key) {
    // NaN differs from every number, itself included, and would pass the change test below each
    // time.
    if (std::isnan(value)) return;  // a value that is not a number changes nothing
    // Going from ratio 1 to 4 calls the unit's setRatio(4) before set-up and
    // ratioParameter_->setValue(4) after it; setting 4 again sends nothing, yet observers are
    // still told.
    if (value != stored.load(std::memory_order_relaxed) && internalAU_) {
        if (internalAU_->isSetUp()) {
            if (parameter) parameter->setValue(AUValue(value));
        } else {
            ((*internalAU_).*setter)(float(value));
        }
    }
    stored.store(value, std::memory_order_relaxed);
    didChangeValue(key);
}

void SXDynaRageCompressor::setRatio(double value) {
    send(ratio_, value, ratioParameter_, &SXDynaRageCompressorAudioUnit::setRatio, "ratio");
}
void SXDynaRageCompressor::setThreshold(double value) {
    send(threshold_, value, thresholdParameter_, &SXDynaRageCompressorAudioUnit::setThreshold, "threshold");
}
void SXDynaRageCompressor::setAttackDuration(double value) {
    send(attackDuration_, value, attackDurationParameter_, &SXDynaRageCompressorAudioUnit::setAttackDuration,
         "attackDuration");
}
void SXDynaRageCompressor::setReleaseDuration(double value) {
    send(releaseDuration_, value, releaseDurationParameter_, &SXDynaRageCompressorAudioUnit::setReleaseDuration,
         "releaseDuration");
}
void SXDynaRageCompressor::setRage(double value) {
    send(rage_, value, rageParameter_, &SXDynaRageCompressorAudioUnit::setRage, "rage");
}

void SXDynaRageCompressor::setRageIsOn(bool on) {
    // The switch has no parameter in the unit's tree, so it takes the direct call whether or not
    // the unit is set up.
    if (internalAU_) internalAU_->setRageIsOn(on);
    rageIsOn_.store(on, std::memory_order_relaxed);
    didChangeValue("rageIsOn");
}

void SXDynaRageCompressor::setRampDuration(double seconds) {
    // Infinity is refused as well as NaN, and observers are not told.
    if (!std::isfinite(seconds)) return;
    if (internalAU_) internalAU_->setRampDuration(seconds);
    rampDuration_.store(seconds, std::memory_order_relaxed);
    didChangeValue("rampDuration");
}

void SXDynaRageCompressor::start() {
    if (internalAU_) internalAU_->start();
}

void SXDynaRageCompressor::stop() {
    if (internalAU_) internalAU_->stop();
}
