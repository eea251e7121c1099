#include "SXLowPassFilter.h"

#include "AVAudioEngine.h"
#include "BuiltInEffectRegistry.h"
#include "BuiltInLowPass.h"
#include "ClosedRange.h"
#include "SXManager.h"
#include "SXSettings.h"

#include <algorithm>

AudioComponentDescription SXLowPassFilter::ComponentDescription() {
    static const AudioComponentDescription description = BuiltInEffectRegistry::lowPassFilterDescription();
    return description;
}

SXLowPassFilter::SXLowPassFilter(const std::shared_ptr<SXNode>& input, double cutoffFrequency, double resonance)
    : cutoffFrequency_(cutoffFrequency), resonance_(resonance), inputMixer_(SXMixer::make()) {
    inputGain_ = SXMixer::make();
    inputGain_->setVolume(0);
    mixer_ = SXMixer::make(std::vector<std::shared_ptr<SXNode>>{inputGain_});
    effectGain_ = SXMixer::make();
    effectGain_->setVolume(1);

    if (input) input->connect(std::static_pointer_cast<SXInput>(inputMixer_));
    inputMixer_->connect(std::vector<std::shared_ptr<SXInput>>{inputGain_, effectGain_});

    internalEffect_ = std::make_shared<AVAudioUnitEffect>(ComponentDescription());
    au_ = AUWrapper(internalEffect_);
    setAvAudioNode(mixer_->avAudioNode());

    auto engine = SXManager::engine();
    engine->attach(internalEffect_);
    engine->connect(effectGain_->avAudioNode(), internalEffect_, SXSettings::audioFormat());
    engine->connect(internalEffect_, mixer_->avAudioNode(), SXSettings::audioFormat());

    au_.setParameter(BuiltInLowPass::Resonance, resonance);
    au_.setParameter(BuiltInLowPass::CutoffFrequency, cutoffFrequency);

    publish("cutoffFrequency", this, &SXLowPassFilter::cutoffFrequency, &SXLowPassFilter::setCutoffFrequency);
    publish("resonance", this, &SXLowPassFilter::resonance, &SXLowPassFilter::setResonance);
    publish("dryWetMix", this, &SXLowPassFilter::dryWetMix, &SXLowPassFilter::setDryWetMix);
    // Written by key, the state goes through start and stop, so that the mix always matches it.
    publish<bool>("isStarted", [this] { return isStarted(); }, [this](bool on) { on ? start() : stop(); });
}

std::shared_ptr<SXLowPassFilter> SXLowPassFilter::make(const std::shared_ptr<SXNode>& input, double cutoffFrequency,
                                                       double resonance) {
    return std::make_shared<SXLowPassFilter>(input, cutoffFrequency, resonance);
}

void SXLowPassFilter::setCutoffFrequency(double hertz) {
    const double stored = ClosedRange<double>{10, 22050}.clamp(hertz);
    cutoffFrequency_.store(stored, std::memory_order_relaxed);
    au_.setParameter(BuiltInLowPass::CutoffFrequency, stored);
    didChangeValue("cutoffFrequency");
}

void SXLowPassFilter::setResonance(double dB) {
    const double stored = ClosedRange<double>{-20, 40}.clamp(dB);
    resonance_.store(stored, std::memory_order_relaxed);
    au_.setParameter(BuiltInLowPass::Resonance, stored);
    didChangeValue("resonance");
}

void SXLowPassFilter::setDryWetMix(double mix) {
    // Not a number is dry only: the instrument's signal passes unfiltered rather than falling silent.
    const double stored = ClosedRange<double>{0, 1}.clamp(mix);
    dryWetMix_.store(stored, std::memory_order_relaxed);
    if (inputGain_) inputGain_->setVolume(1 - stored);
    if (effectGain_) effectGain_->setVolume(stored);
    didChangeValue("dryWetMix");
}

void SXLowPassFilter::start() {
    if (isStarted()) return;
    setDryWetMix(lastKnownMix());
    isStarted_.store(true, std::memory_order_relaxed);
    didChangeValue("isStarted");
}

void SXLowPassFilter::stop() {
    if (!isStarted()) return;
    lastKnownMix_.store(dryWetMix(), std::memory_order_relaxed);
    setDryWetMix(0);
    isStarted_.store(false, std::memory_order_relaxed);
    didChangeValue("isStarted");
}

void SXLowPassFilter::detach() {
    stop();
    auto engine = SXManager::engine();
    for (const auto& m : {inputMixer_, inputGain_, effectGain_, mixer_}) {
        auto node = m ? m->avAudioNode() : nullptr;
        if (node && node->engine()) engine->detach(node);
    }
    // The unit is attached once; a node already detached leaves it alone rather than asking the engine again.
    if (internalEffect_->engine()) engine->detach(internalEffect_);
}
