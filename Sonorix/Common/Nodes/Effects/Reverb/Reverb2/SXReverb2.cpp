#include "SXReverb2.h"

#include "BuiltInEffectRegistry.h"
#include "MusicDevice.h"
#include "AVAudioEngine.h"
#include "SXManager.h"

AudioComponentDescription SXReverb2::cd() { return BuiltInEffectRegistry::reverb2Description(); }

SXReverb2::SXReverb2(double dryWetMix, double gain, double minDelayTime, double maxDelayTime, double decayTimeAt0Hz,
                     double decayTimeAtNyquist, double randomizeReflections)
    : values_{dryWetMix, gain, minDelayTime, maxDelayTime, decayTimeAt0Hz, decayTimeAtNyquist, randomizeReflections} {
    internalEffect_ = std::make_shared<AVAudioUnitEffect>(cd());
    // The platform node stays the placeholder: the engine and the connections reach the effect through the unit.
    setAvAudioUnit(internalEffect_);
    SXManager::engine()->attach(avAudioUnitOrNode());
    internalAU_ = internalEffect_->audioUnit();
    if (internalAU_)
        for (std::size_t p = 0; p < ParameterCount; ++p) send(Parameter(p));
    for (std::size_t p = 0; p < ParameterCount; ++p)
        publish<double>(keys[p], [this, p] { return value(Parameter(p)); },
                        [this, p](double v) { setValue(Parameter(p), v); });
    publish("isStarted", this, &SXReverb2::isStarted, &SXReverb2::setIsStarted);
}

std::shared_ptr<SXReverb2> SXReverb2::make(const std::shared_ptr<SXNode>& input, double dryWetMix, double gain,
                                           double minDelayTime, double maxDelayTime, double decayTimeAt0Hz,
                                           double decayTimeAtNyquist, double randomizeReflections) {
    auto node = std::make_shared<SXReverb2>(dryWetMix, gain, minDelayTime, maxDelayTime, decayTimeAt0Hz,
                                            decayTimeAtNyquist, randomizeReflections);
    if (input) input->connect(node->nextInput());
    return node;
}

void SXReverb2::send(Parameter p) const {
    const double v = p == DryWetMix ? value(p) * 100.0 : value(p);
    AudioUnitSetParameter(internalAU_, AudioUnitParameterID(p), kAudioUnitScope_Global, 0, float(v), 0);
}

void SXReverb2::setValue(Parameter p, double v) {
    if (p >= ParameterCount) return;
    // Not a number is held to the lower limit.
    values_[p].store(ranges[p].clamp(v), std::memory_order_relaxed);
    if (internalAU_) send(p);
    didChangeValue(keys[p]);
}

void SXReverb2::setIsStarted(bool started) {
    isStarted_.store(started, std::memory_order_relaxed);
    didChangeValue("isStarted");
}

void SXReverb2::start() {
    if (isStarted()) return;
    setDryWetMix(lastKnownMix());
    setIsStarted(true);
}

void SXReverb2::stop() {
    if (!isStarted()) return;
    setLastKnownMix(dryWetMix());
    setDryWetMix(0);
    setIsStarted(false);
}
