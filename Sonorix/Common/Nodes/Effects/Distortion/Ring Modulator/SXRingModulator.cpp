/*
 * Uses the ring modulation section of the platform's distortion unit. The four setters, also
 * reached through the published keys, all pass through set, which limits, stores, scales, sends
 * and notifies; the constructor sends its values directly. start and stop switch the effect
 * through setMix and keep the mix in lastKnownMix_ meanwhile.
 */
#include "SXRingModulator.h"

#include "AudioComponentDescriptions.h"
#include "BuiltInDistortion.h"
#include "ClosedRange.h"
#include "MusicDevice.h"
#include "SXManager.h"

#include <cmath>

AudioComponentDescription SXRingModulator::ComponentDescription() {
    static const AudioComponentDescription description = AUDescription::appleEffect(fourCC("dist"));
    return description;
}

SXRingModulator::SXRingModulator(double frequency1, double frequency2, double balance, double mix)
    : SXNode(std::make_shared<AVAudioUnitEffect>(ComponentDescription()), true),
      au_(std::dynamic_pointer_cast<AVAudioUnitEffect>(avAudioUnit())), frequency1_(frequency1),
      frequency2_(frequency2), balance_(balance), mix_(mix) {
    // Sent once and not touched by the setters: setMix addresses FinalMix, so the node's mix
    // blends the whole unit's output with the dry input.
    send(BuiltInDistortion::RingModMix, 100);
    send(BuiltInDistortion::RingModFreq1, frequency1);
    send(BuiltInDistortion::RingModFreq2, frequency2);
    send(BuiltInDistortion::RingModBalance, balance * 100);
    send(BuiltInDistortion::FinalMix, mix * 100);
    publish("frequency1", this, &SXRingModulator::frequency1, &SXRingModulator::setFrequency1);
    publish("frequency2", this, &SXRingModulator::frequency2, &SXRingModulator::setFrequency2);
    publish("balance", this, &SXRingModulator::balance, &SXRingModulator::setBalance);
    publish("mix", this, &SXRingModulator::mix, &SXRingModulator::setMix);
    publish<bool>("isStarted", [this] { return isStarted(); }, [this](bool on) { on ? start() : stop(); });
}

std::shared_ptr<SXRingModulator> SXRingModulator::make(const std::shared_ptr<SXNode>& input, double frequency1,
                                                       double frequency2, double balance, double mix) {
    auto node = std::make_shared<SXRingModulator>(frequency1, frequency2, balance, mix);
    if (input) input->connect(node->nextInput());
    return node;
}

void SXRingModulator::send(AudioUnitParameterID id, double value) const {
    AudioUnitSetParameter(au_->audioUnit(), id, kAudioUnitScope_Global, 0, float(value), 0);
}

// The caller supplies the field, parameter id and key that belong together, with limits in the
// node's scale; scale converts to the unit's. setBalance(0.25) stores 0.25 and sends 25, and
// setFrequency1(10000) stores and sends 8000.
void SXRingModulator::set(std::atomic<double>& stored, double value, double lower, double upper,
                          AudioUnitParameterID id, double scale, const char* key) {
    // Tested before clamping, so a value that is not a number leaves the field and the unit alone
    // and notifies nobody.
    if (std::isnan(value)) return;
    const double clamped = ClosedRange<double>{lower, upper}.clamp(value);
    stored.store(clamped, std::memory_order_relaxed);
    send(id, clamped * scale);
    didChangeValue(key);
}

void SXRingModulator::setFrequency1(double hertz) {
    set(frequency1_, hertz, 0.1, 8000, BuiltInDistortion::RingModFreq1, 1, "frequency1");
}
void SXRingModulator::setFrequency2(double hertz) {
    set(frequency2_, hertz, 0.1, 8000, BuiltInDistortion::RingModFreq2, 1, "frequency2");
}
void SXRingModulator::setBalance(double balance) {
    set(balance_, balance, 0, 1, BuiltInDistortion::RingModBalance, 100, "balance");
}
void SXRingModulator::setMix(double mix) { set(mix_, mix, 0, 1, BuiltInDistortion::FinalMix, 100, "mix"); }

void SXRingModulator::start() {
    // A node that is already running keeps its current mix instead of jumping back to the
    // remembered one.
    if (isStarted()) return;
    setMix(lastKnownMix());
    isStarted_.store(true, std::memory_order_relaxed);
}

void SXRingModulator::stop() {
    if (!isStarted()) return;
    // Saved before setMix(0) replaces it: with a mix of 0.6, start() later sends 60.
    lastKnownMix_.store(mix(), std::memory_order_relaxed);
    setMix(0);
    isStarted_.store(false, std::memory_order_relaxed);
}

void SXRingModulator::detach() {
    // Runs first so that the mix is saved and the node is left marked as stopped, whether or not
    // the unit is in an engine.
    stop();
    if (au_->engine()) SXManager::detach({au_});
}
