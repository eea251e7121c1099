/*
 * Drives the decimation section of the platform's distortion unit from fractions. Each setter
 * clamps its value, stores it and passes it to send, which writes it to the unit; the constructor
 * calls send directly. start and stop work through setMix, with lastKnownMix_ carrying the mix
 * from one to the other, and detach goes through stop first.
 */
#include "SXDecimator.h"

#include "AudioComponentDescriptions.h"
#include "BuiltInDistortion.h"
#include "ClosedRange.h"
#include "MusicDevice.h"
#include "SXManager.h"

namespace {

// At or below 0 (or not a number) gives 0, above 1 gives 1.
double clampFraction(double value) { return ClosedRange<double>{0, 1}.clamp(value); }

}  // namespace

AudioComponentDescription SXDecimator::ComponentDescription() {
    static const AudioComponentDescription description = AUDescription::appleEffect(fourCC("dist"));
    return description;
}

SXDecimator::SXDecimator(double decimation, double rounding, double mix)
    : SXDecimator(std::make_shared<AVAudioUnitEffect>(ComponentDescription()), decimation, rounding, mix) {}

// The public constructor creates the effect and delegates here, so the base and au_ refer to one
// object. The base is initialised before the members, so it is handed the pointer before the move
// empties it.
SXDecimator::SXDecimator(std::shared_ptr<AVAudioUnitEffect> effect, double decimation, double rounding, double mix)
    : SXNode(effect, true), au_(std::move(effect)), decimation_(decimation), rounding_(rounding), mix_(mix) {
    send(BuiltInDistortion::Decimation, decimation * 100);
    send(BuiltInDistortion::Rounding, rounding * 100);
    send(BuiltInDistortion::FinalMix, mix * 100);
    send(BuiltInDistortion::PolynomialMix, 0);
    send(BuiltInDistortion::RingModMix, 0);
    send(BuiltInDistortion::DelayMix, 0);
}

std::shared_ptr<SXDecimator> SXDecimator::make(const std::shared_ptr<SXNode>& input, double decimation,
                                               double rounding, double mix) {
    auto node = std::make_shared<SXDecimator>(decimation, rounding, mix);
    if (input) input->connect(node->nextInput());
    return node;
}

void SXDecimator::send(AudioUnitParameterID id, double value) {
    AudioUnitSetParameter(au_->audioUnit(), id, kAudioUnitScope_Global, 0, float(value), 0);
}

void SXDecimator::setDecimation(double decimation) {
    const double stored = clampFraction(decimation);
    decimation_.store(stored, std::memory_order_relaxed);
    send(BuiltInDistortion::Decimation, stored * 100);
}

void SXDecimator::setRounding(double rounding) {
    const double stored = clampFraction(rounding);
    rounding_.store(stored, std::memory_order_relaxed);
    send(BuiltInDistortion::Rounding, stored * 100);
}

void SXDecimator::setMix(double mix) {
    const double stored = clampFraction(mix);
    mix_.store(stored, std::memory_order_relaxed);
    send(BuiltInDistortion::FinalMix, stored * 100);
}

void SXDecimator::start() {
    if (isStarted()) return;
    setMix(lastKnownMix());
    isStarted_.store(true, std::memory_order_relaxed);
}

void SXDecimator::stop() {
    // Without this check a second stop would remember the 0 set by the first, and start() would
    // restore a mix of 0.
    if (!isStarted()) return;
    // Read before setMix(0), which overwrites mix_: a mix of 0.8 is kept as 0.8, mix() then reads
    // 0, and start() sends 80 again.
    lastKnownMix_.store(mix(), std::memory_order_relaxed);
    setMix(0);
    isStarted_.store(false, std::memory_order_relaxed);
}

void SXDecimator::detach() {
    stop();
    if (au_->engine()) SXManager::detach({au_});
}
