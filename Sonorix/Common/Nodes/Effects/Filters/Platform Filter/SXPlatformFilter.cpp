/*
 * Runs a two-parameter platform effect beside a dry path. The input mixer feeds inputGain_, which
 * goes straight to the output mixer, and effectGain_, which goes through the effect first. The mix
 * sets the two gains, and stopping is a mix of 0, so the input still passes while stopped.
 */
#include "SXPlatformFilter.h"

#include "AVAudioEngine.h"
#include "SXManager.h"
#include "SXSettings.h"

SXPlatformFilter::SXPlatformFilter(const AudioComponentDescription& unitDescription,
                                   const std::shared_ptr<SXNode>& input, std::array<Parameter, 2> parameters,
                                   std::array<double, 2> values, std::array<AudioUnitParameterID, 2> sendOrder)
    : parameters_(parameters), inputMixer_(SXMixer::make()) {
    values_[0].store(values[0], std::memory_order_relaxed);
    values_[1].store(values[1], std::memory_order_relaxed);
    inputGain_ = SXMixer::make();
    inputGain_->setVolume(0);
    mixer_ = SXMixer::make(std::vector<std::shared_ptr<SXNode>>{inputGain_});
    effectGain_ = SXMixer::make();
    effectGain_->setVolume(1);

    if (input) input->connect(std::static_pointer_cast<SXInput>(inputMixer_));
    inputMixer_->connect(std::vector<std::shared_ptr<SXInput>>{inputGain_, effectGain_});

    internalEffect_ = std::make_shared<AVAudioUnitEffect>(unitDescription);
    au_ = AUWrapper(internalEffect_);
    setAvAudioNode(mixer_->avAudioNode());

    auto engine = SXManager::engine();
    // The engine connects only nodes attached to it, so this comes before both connections.
    engine->attach(internalEffect_);
    engine->connect(effectGain_->avAudioNode(), internalEffect_, SXSettings::audioFormat());
    engine->connect(internalEffect_, mixer_->avAudioNode(), SXSettings::audioFormat());

    // Each ID also indexes values, so the order may hold only 0 and 1.
    for (AudioUnitParameterID parameter : sendOrder) au_.setParameter(parameter, values[parameter]);

    for (AudioUnitParameterID parameter : {0u, 1u})
        publish<double>(parameters_[parameter].key, [this, parameter] { return parameterValue(parameter); },
                        [this, parameter](double value) { setParameterValue(parameter, value); });
    publish("dryWetMix", this, &SXPlatformFilter::dryWetMix, &SXPlatformFilter::setDryWetMix);
    // A write by key moves the gains through start or stop, unlike setIsStarted.
    publish<bool>("isStarted", [this] { return isStarted(); }, [this](bool on) { on ? start() : stop(); });
}

void SXPlatformFilter::setParameterValue(AudioUnitParameterID parameter, double value) {
    const double stored = parameters_[parameter].range.clamp(value);
    values_[parameter].store(stored, std::memory_order_relaxed);
    au_.setParameter(parameter, stored);
    didChangeValue(parameters_[parameter].key);
}

void SXPlatformFilter::setDryWetMix(double mix) {
    const double stored = ClosedRange<double>{0, 1}.clamp(mix);
    dryWetMix_.store(stored, std::memory_order_relaxed);
    // The gains add up to 1: a mix of 0.25 gives dry 0.75 and wet 0.25.
    if (inputGain_) inputGain_->setVolume(1 - stored);
    if (effectGain_) effectGain_->setVolume(stored);
    didChangeValue("dryWetMix");
}

// Changes the flag and tells observers; the mix stays as it is.
void SXPlatformFilter::setIsStarted(bool started) {
    isStarted_.store(started, std::memory_order_relaxed);
    didChangeValue("isStarted");
}

void SXPlatformFilter::start() {
    if (isStarted()) return;
    // Brings back the mix saved by stop; its observers are told before those of isStarted.
    setDryWetMix(lastKnownMix());
    isStarted_.store(true, std::memory_order_relaxed);
    didChangeValue("isStarted");
}

void SXPlatformFilter::stop() {
    if (!isStarted()) return;
    // Saved before the mix goes to 0, or start would restore 0.
    lastKnownMix_.store(dryWetMix(), std::memory_order_relaxed);
    setDryWetMix(0);
    isStarted_.store(false, std::memory_order_relaxed);
    didChangeValue("isStarted");
}

void SXPlatformFilter::detach() {
    stop();
    auto engine = SXManager::engine();
    for (const auto& m : {inputMixer_, inputGain_, effectGain_, mixer_}) {
        auto node = m ? m->avAudioNode() : nullptr;
        // A node without an engine is already detached, so a repeated call skips it.
        if (node && node->engine()) engine->detach(node);
    }
    // The unit is attached once; a node already detached leaves it alone rather than asking the engine again.
    if (internalEffect_->engine()) engine->detach(internalEffect_);
}
