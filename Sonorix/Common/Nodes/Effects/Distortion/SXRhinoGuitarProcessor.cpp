/*
 * Connects the guitar processor's six values to its own audio unit. The constructor only stores
 * and publishes them; make registers and instantiates the unit, looks up its parameters and hands
 * over the starting values, so a node built without make has no unit. Later changes go through
 * send, which picks the parameter or the unit's direct setter depending on whether the unit is set
 * up. Starting and stopping is left to the unit, which also holds the playing state.
 */
#include "SXRhinoGuitarProcessor.h"

#include "AudioComponentDescriptions.h"
#include "AUParameterHelpers.h"
#include "SXComponent.h"
#include "SXLog.h"
#include "SXNodeUnitInstantiation.h"

#include <cmath>

AudioComponentDescription SXRhinoGuitarProcessor::ComponentDescription() {
    static const AudioComponentDescription description = AUDescription::effect("dlrh");
    return description;
}

SXRhinoGuitarProcessor::SXRhinoGuitarProcessor(double preGain, double postGain, double lowGain, double midGain,
                                               double highGain, double distortion)
    : preGain_(preGain), postGain_(postGain), lowGain_(lowGain), midGain_(midGain), highGain_(highGain),
      distortion_(distortion) {
    using Node = SXRhinoGuitarProcessor;
    publish("rampDuration", this, &Node::rampDuration, &Node::setRampDuration);
    publish("preGain", this, &Node::preGain, &Node::setPreGain);
    publish("postGain", this, &Node::postGain, &Node::setPostGain);
    publish("lowGain", this, &Node::lowGain, &Node::setLowGain);
    publish("midGain", this, &Node::midGain, &Node::setMidGain);
    publish("highGain", this, &Node::highGain, &Node::setHighGain);
    publish("distortion", this, &Node::distortion, &Node::setDistortion);
}

// Always returns a node. If the unit or its parameter tree is missing, the parameter pointers stay
// null and the starting values are not sent, but the node still holds them.
std::shared_ptr<SXRhinoGuitarProcessor> SXRhinoGuitarProcessor::make(const std::shared_ptr<SXNode>& input,
                                                                     double preGain, double postGain, double lowGain,
                                                                     double midGain, double highGain,
                                                                     double distortion) {
    // Comes before the instantiation, which needs the component to be registered.
    registerComponent<SXRhinoGuitarProcessor>();
    auto node = std::make_shared<SXRhinoGuitarProcessor>(preGain, postGain, lowGain, midGain, highGain, distortion);
    instantiateNodeUnit(node, &SXRhinoGuitarProcessor::internalAU_, input);
    // A reference to the member, so it shows the unit that the call above put there.
    auto& au = node->internalAU_;
    if (!au || !au->parameterTree()) {
        SXLog("Parameter Tree Failed");
        return node;
    }
    const auto& tree = *au->parameterTree();
    node->preGainParameter_ = parameterForKey(tree, "preGain");
    node->postGainParameter_ = parameterForKey(tree, "postGain");
    node->lowGainParameter_ = parameterForKey(tree, "lowGain");
    node->midGainParameter_ = parameterForKey(tree, "midGain");
    node->highGainParameter_ = parameterForKey(tree, "highGain");
    node->distortionParameter_ = parameterForKey(tree, "distortion");
    // Set on the unit directly because the node's setters would send nothing: the constructor has
    // already stored these values, so with a preGain of 5 send() would compare 5 with 5 and skip
    // the unit.
    au->setPreGain(float(preGain));
    au->setPostGain(float(postGain));
    au->setLowGain(float(lowGain));
    au->setMidGain(float(midGain));
    au->setHighGain(float(highGain));
    au->setDistortion(float(distortion));
    return node;
}

// Passes a changed value to the unit, then stores it and notifies. An equal value skips the unit
// but still notifies, and without a unit the value is only kept in the node. The comparison uses
// values as given, not as clamped by the unit: a preGain going from 12 to 15 is sent although the
// unit limits both to 10.
void SXRhinoGuitarProcessor::send(std::atomic<double>& stored, double value,
                                  const std::shared_ptr<AUParameter>& parameter, UnitSetter setter,
                                  std::string_view key) {
    if (!std::isfinite(value)) return;  // would reach every sample: a value that is not a finite number changes nothing
    // One load and one store: a second writer racing this one may send the same value twice, which is harmless.
    if (value != stored.load(std::memory_order_relaxed) && internalAU_) {
        // Once the unit is set up the change goes through the parameter, which glides; before that
        // the direct setter makes it jump. A null parameter means the set-up unit is not told.
        if (internalAU_->isSetUp()) {
            if (parameter) parameter->setValue(AUValue(value));
        } else {
            ((*internalAU_).*setter)(float(value));
        }
    }
    // Outside the condition above, so the value is also kept when there is no unit to receive it.
    stored.store(value, std::memory_order_relaxed);
    didChangeValue(key);
}

void SXRhinoGuitarProcessor::setPreGain(double value) {
    send(preGain_, value, preGainParameter_, &SXRhinoGuitarProcessorAudioUnit::setPreGain, "preGain");
}
void SXRhinoGuitarProcessor::setPostGain(double value) {
    send(postGain_, value, postGainParameter_, &SXRhinoGuitarProcessorAudioUnit::setPostGain, "postGain");
}
void SXRhinoGuitarProcessor::setLowGain(double value) {
    send(lowGain_, value, lowGainParameter_, &SXRhinoGuitarProcessorAudioUnit::setLowGain, "lowGain");
}
void SXRhinoGuitarProcessor::setMidGain(double value) {
    send(midGain_, value, midGainParameter_, &SXRhinoGuitarProcessorAudioUnit::setMidGain, "midGain");
}
void SXRhinoGuitarProcessor::setHighGain(double value) {
    send(highGain_, value, highGainParameter_, &SXRhinoGuitarProcessorAudioUnit::setHighGain, "highGain");
}
void SXRhinoGuitarProcessor::setDistortion(double value) {
    send(distortion_, value, distortionParameter_, &SXRhinoGuitarProcessorAudioUnit::setDistortion, "distortion");
}

void SXRhinoGuitarProcessor::setRampDuration(double seconds) {
    // An infinite or not-a-number duration is ignored, leaving the previous ramp in force.
    if (!std::isfinite(seconds)) return;
    // Passed on without comparing it to the stored duration, unlike the six values.
    if (internalAU_) internalAU_->setRampDuration(seconds);
    rampDuration_.store(seconds, std::memory_order_relaxed);
    didChangeValue("rampDuration");
}

// Does nothing without a unit, and isStarted() then stays false. No mix is saved or restored here,
// as the node keeps no started flag of its own.
void SXRhinoGuitarProcessor::start() {
    if (internalAU_) internalAU_->start();
}

void SXRhinoGuitarProcessor::stop() {
    if (internalAU_) internalAU_->stop();
}
