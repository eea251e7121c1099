/*
 * Builds a dry and a wet path around the platform's dynamics processor and keeps the stored
 * values, the processor and the key observers in step. A setter clamps its value, stores it,
 * passes it to the processor or, for the mix, to the two gain mixers, and then announces the key.
 * Meters are not stored but read from the processor on request. Starting and stopping leave the
 * processor's settings alone: they only move the mix, with lastKnownMix_ carrying it across the
 * stopped time.
 */
#include "SXCompressor.h"

#include "AVAudioEngine.h"
#include "BuiltInEffectRegistry.h"
#include "ClosedRange.h"
#include "MusicDevice.h"
#include "SXConnectionOperator.h"
#include "SXManager.h"

#include <algorithm>

namespace {

// The processor's parameters and meters.
enum : AudioUnitParameterID {
    // These ids go to the processor unchanged, so they must keep the numbers it defines; they are
    // not consecutive.
    kThreshold = 0,
    kHeadRoom = 1,
    kAttackTime = 4,
    kReleaseTime = 5,
    kMasterGain = 6,
    kCompressionAmount = 1000,
    kInputAmplitude = 2000,
    kOutputAmplitude = 3000,
};

// At or below the low end (or not a number) gives the low end; above the high end gives the high end.
double clamped(double value, double low, double high) { return ClosedRange<double>{low, high}.clamp(value); }

}  // namespace

AudioComponentDescription SXCompressor::ComponentDescription() {
    return BuiltInEffectRegistry::dynamicsProcessorDescription();
}

SXCompressor::SXCompressor(const std::shared_ptr<SXNode>& input, double threshold, double headRoom,
                           double attackDuration, double releaseDuration, double masterGain)
    : threshold_(threshold), headRoom_(headRoom), attackDuration_(attackDuration), releaseDuration_(releaseDuration),
      masterGain_(masterGain), mixer_(SXMixer::make()), inputMixer_(SXMixer::make()), inputGain_(SXMixer::make()),
      effectGain_(SXMixer::make()) {
    // The volumes match the initial dryWetMix_ of 1: nothing through the dry gain, everything
    // through the processor.
    inputGain_->setVolume(0);
    effectGain_->setVolume(1);
    inputMixer_->connectInput(input);
    inputMixer_->connect(std::vector<std::shared_ptr<SXInput>>{inputGain_, effectGain_});

    internalEffect_ = std::make_shared<AVAudioUnitEffect>(ComponentDescription());
    SXManager::engine()->attach(internalEffect_);
    // write and read reach the processor through au_, so it has to be set before the first write
    // below.
    au_ = internalEffect_;

    // Each `>>` takes the target's next free bus, so these add a second feed to each gain mixer.
    std::shared_ptr<SXOutput> in = inputMixer_;
    in >> inputGain_ >> mixer_;
    in >> effectGain_ >> std::shared_ptr<AVAudioNode>(internalEffect_) >> mixer_;

    // The output mixer, where both paths meet, stands for the whole compressor towards the nodes
    // that follow it.
    setAvAudioNode(mixer_->avAudioNode());

    write(kThreshold, threshold);
    write(kHeadRoom, headRoom);
    write(kAttackTime, attackDuration);
    write(kReleaseTime, releaseDuration);
    write(kMasterGain, masterGain);

    // The accessors are bound to this object by its raw address, so a published key is usable only
    // while the compressor lives.
    publish("threshold", this, &SXCompressor::threshold, &SXCompressor::setThreshold);
    publish("headRoom", this, &SXCompressor::headRoom, &SXCompressor::setHeadRoom);
    publish("attackDuration", this, &SXCompressor::attackDuration, &SXCompressor::setAttackDuration);
    publish("releaseDuration", this, &SXCompressor::releaseDuration, &SXCompressor::setReleaseDuration);
    publish("masterGain", this, &SXCompressor::masterGain, &SXCompressor::setMasterGain);
    publish("dryWetMix", this, &SXCompressor::dryWetMix, &SXCompressor::setDryWetMix);
    // Written by key, the state goes through start and stop, so that the mix always matches it.
    publish<bool>("isStarted", [this] { return isStarted(); }, [this](bool on) { on ? start() : stop(); });
}

void SXCompressor::write(AudioUnitParameterID id, double value) const {
    AudioUnitSetParameter(au_->audioUnit(), id, kAudioUnitScope_Global, 0, AudioUnitParameterValue(value), 0);
}

// The status is not looked at: value starts at 0, and that is what a failed read returns.
double SXCompressor::read(AudioUnitParameterID id) const {
    AudioUnitParameterValue value = 0;
    AudioUnitGetParameter(au_->audioUnit(), id, kAudioUnitScope_Global, 0, &value);
    return double(value);
}

void SXCompressor::setThreshold(double dB) {
    // Storing and writing the same clamped number keeps the getter true to what was sent: -60
    // becomes -40 in both places, and 35 becomes 20. The setters below follow the same pattern
    // with their own limits.
    const double stored = clamped(dB, -40, 20);
    threshold_.store(stored, std::memory_order_relaxed);
    write(kThreshold, stored);
    didChangeValue("threshold");
}

void SXCompressor::setHeadRoom(double dB) {
    const double stored = clamped(dB, 0.1, 40);
    headRoom_.store(stored, std::memory_order_relaxed);
    write(kHeadRoom, stored);
    didChangeValue("headRoom");
}

void SXCompressor::setAttackDuration(double seconds) {
    const double stored = clamped(seconds, 0.0001, 0.2);
    attackDuration_.store(stored, std::memory_order_relaxed);
    write(kAttackTime, stored);
    didChangeValue("attackDuration");
}

void SXCompressor::setReleaseDuration(double seconds) {
    const double stored = clamped(seconds, 0.01, 3);
    releaseDuration_.store(stored, std::memory_order_relaxed);
    write(kReleaseTime, stored);
    didChangeValue("releaseDuration");
}

void SXCompressor::setMasterGain(double dB) {
    const double stored = clamped(dB, -40, 40);
    masterGain_.store(stored, std::memory_order_relaxed);
    write(kMasterGain, stored);
    didChangeValue("masterGain");
}

// The two gains sum to 1, a linear crossfade: a mix of 0.25 gives 0.75 dry and 0.25 wet. The
// processor itself is not touched.
void SXCompressor::setDryWetMix(double mix) {
    const double stored = clamped(mix, 0, 1);
    dryWetMix_.store(stored, std::memory_order_relaxed);
    inputGain_->setVolume(1 - stored);
    effectGain_->setVolume(stored);
    didChangeValue("dryWetMix");
}

double SXCompressor::compressionAmount() const { return read(kCompressionAmount); }
double SXCompressor::inputAmplitude() const { return read(kInputAmplitude); }
double SXCompressor::outputAmplitude() const { return read(kOutputAmplitude); }

void SXCompressor::start() {
    // Without this return, starting a running compressor would replace its current mix with the
    // one saved at the last stop.
    if (isStarted()) return;
    setDryWetMix(lastKnownMix());
    isStarted_.store(true, std::memory_order_relaxed);
    didChangeValue("isStarted");
}

void SXCompressor::stop() {
    if (!isStarted()) return;
    // The mix has to be saved before it is zeroed. With a mix of 0.6, stop keeps 0.6 and sets 0,
    // and start brings 0.6 back. The early return above protects this: a second stop would
    // otherwise save the 0.
    lastKnownMix_.store(dryWetMix(), std::memory_order_relaxed);
    setDryWetMix(0);
    isStarted_.store(false, std::memory_order_relaxed);
    didChangeValue("isStarted");
}

void SXCompressor::detach() {
    stop();
    for (auto& m : {inputGain_, effectGain_, mixer_}) {
        auto node = m->avAudioNode();
        // A node that has left its engine reports none, which is what makes a repeated detach
        // harmless here.
        if (node->engine()) node->engine()->detach(node);
    }
    // Detaching what is no longer attached would raise.
    if (internalEffect_->engine()) internalEffect_->engine()->detach(internalEffect_);
}
