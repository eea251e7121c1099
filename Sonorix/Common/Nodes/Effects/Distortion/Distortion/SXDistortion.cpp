/*
 * Runs the platform's distortion unit from one table, in which each row gives a parameter's key,
 * range and scale. The header's accessors and the published keys both end in set, which clamps,
 * stores, sends and notifies by row index. The constructor fills values_ and sends the initial
 * values itself, without set. start and stop change only the final mix and the started flag, and
 * lastKnownMix_ holds the mix in between.
 */
#include "SXDistortion.h"

#include "AudioComponentDescriptions.h"
#include "ClosedRange.h"
#include "MusicDevice.h"
#include "SXManager.h"

#include <cmath>

namespace {

// One row per unit parameter. The range is in the node's own scale, so a fraction is limited to 0
// ... 1 here although the unit receives a percentage.
struct Property {
    const char* key;
    ClosedRange<double> range;
    bool percent;  // a fraction sent as a percentage
};

// The row index doubles as the parameter id sent to the unit, so the rows must keep the order of
// the ids in the header's accessors and of the constructor's initial array.
constexpr std::array<Property, SXDistortion::kParameterCount> kProperties{{
    {"delay", {0.1, 500}, false},         {"decay", {0.1, 50}, false},          {"delayMix", {0, 1}, true},
    {"decimation", {0, 1}, true},         {"rounding", {0, 1}, true},           {"decimationMix", {0, 1}, true},
    {"linearTerm", {0, 1}, true},         {"squaredTerm", {0, 1}, true},        {"cubicTerm", {0, 1}, true},
    {"polynomialMix", {0, 1}, true},      {"ringModFreq1", {0.5, 8000}, false}, {"ringModFreq2", {0.5, 8000}, false},
    {"ringModBalance", {0, 1}, true},     {"ringModMix", {0, 1}, true},         {"softClipGain", {-80, 20}, false},
    {"finalMix", {0, 1}, true},
}};
// Index of the finalMix row, the one start() and stop() change.
constexpr std::size_t kFinalMix = 15;

}  // namespace

AudioComponentDescription SXDistortion::ComponentDescription() {
    static const AudioComponentDescription description = AUDescription::appleEffect(fourCC("dist"));
    return description;
}

// The effect is created inside the base initialiser, so au_ is obtained afterwards by casting the
// base's unit back to its concrete type.
SXDistortion::SXDistortion(double delay, double decay, double delayMix, double decimation, double rounding,
                           double decimationMix, double linearTerm, double squaredTerm, double cubicTerm,
                           double polynomialMix, double ringModFreq1, double ringModFreq2, double ringModBalance,
                           double ringModMix, double softClipGain, double finalMix)
    : SXNode(std::make_shared<AVAudioUnitEffect>(ComponentDescription()), true),
      au_(std::dynamic_pointer_cast<AVAudioUnitEffect>(avAudioUnit())) {
    const std::array<double, kParameterCount> initial{delay,         decay,        delayMix,       decimation,
                                                      rounding,      decimationMix, linearTerm,    squaredTerm,
                                                      cubicTerm,     polynomialMix, ringModFreq1,  ringModFreq2,
                                                      ringModBalance, ringModMix,   softClipGain,  finalMix};
    for (std::size_t id = 0; id < kParameterCount; ++id) values_[id].store(initial[id], std::memory_order_relaxed);
    // Needs au_, which the initialiser list has already set.
    for (std::size_t id = 0; id < kParameterCount; ++id) send(id, initial[id]);
    // The closures copy id, so each key stays bound to its own row after the loop has moved on.
    for (std::size_t id = 0; id < kParameterCount; ++id)
        publish<double>(kProperties[id].key, [this, id] { return parameterValue(id); }, [this, id](double v) { set(id, v); });
    publish<bool>("isStarted", [this] { return isStarted(); }, [this](bool on) { on ? start() : stop(); });
}

std::shared_ptr<SXDistortion> SXDistortion::make(const std::shared_ptr<SXNode>& input, double delay, double decay,
                                                  double delayMix, double decimation, double rounding,
                                                  double decimationMix, double linearTerm, double squaredTerm,
                                                  double cubicTerm, double polynomialMix, double ringModFreq1,
                                                  double ringModFreq2, double ringModBalance, double ringModMix,
                                                  double softClipGain, double finalMix) {
    auto node = std::make_shared<SXDistortion>(delay, decay, delayMix, decimation, rounding, decimationMix,
                                               linearTerm, squaredTerm, cubicTerm, polynomialMix, ringModFreq1,
                                               ringModFreq2, ringModBalance, ringModMix, softClipGain, finalMix);
    if (input) input->connect(node->nextInput());
    return node;
}

void SXDistortion::send(std::size_t id, double value) const {
    // A delayMix of 0.5 goes out as 50, while a delay of 0.1 goes out unchanged.
    const double sent = kProperties[id].percent ? value * 100 : value;
    AudioUnitSetParameter(au_->audioUnit(), AudioUnitParameterID(id), kAudioUnitScope_Global, 0, float(sent), 0);
}

void SXDistortion::set(std::size_t id, double newValue) {
    // Leaves the stored value and the unit as they were, and sends no notification.
    if (std::isnan(newValue)) return;
    const double stored = kProperties[id].range.clamp(newValue);
    values_[id].store(stored, std::memory_order_relaxed);
    send(id, stored);
    // Comes last, so whoever reads the property on this notification finds the new, clamped value:
    // a softClipGain set to -90 reads -80.
    didChangeValue(kProperties[id].key);
}

void SXDistortion::start() {
    if (isStarted()) return;
    set(kFinalMix, lastKnownMix());
    isStarted_.store(true, std::memory_order_relaxed);
}

void SXDistortion::stop() {
    if (!isStarted()) return;
    // Must precede the set to 0, which overwrites the stored final mix; from then on finalMix()
    // reads 0 until it is set again.
    lastKnownMix_.store(parameterValue(kFinalMix), std::memory_order_relaxed);
    set(kFinalMix, 0);
    isStarted_.store(false, std::memory_order_relaxed);
}

void SXDistortion::detach() {
    // The mix is remembered before the node leaves the engine, so a later start() can restore it.
    // This happens even when the unit is in no engine.
    stop();
    if (au_->engine()) SXManager::detach({au_});
}
