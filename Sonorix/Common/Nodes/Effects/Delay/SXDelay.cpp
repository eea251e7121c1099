/*
 * Drives the platform's delay unit and keeps a readable copy of each setting. A setter limits its
 * value, stores it in an atomic, sends it to the unit and announces the change last, so that
 * observers read the new value. Starting and stopping work through the mix alone: stop() saves it
 * and writes 0, start() writes the saved one back.
 */
#include "SXDelay.h"

#include "ClosedRange.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The platform's wet/dry mix in percent for a mix of 0 ... 1.
float mixPercent(double mix) { return float((mix > 0 ? std::min(mix, 1.0) : 0.0) * 100); }

}  // namespace

SXDelay::SXDelay(double time, double feedback, double lowPassCutoff, double dryWetMix)
    : SXNode(AVAudioUnitDelay::make(), true), time_(time), feedback_(feedback), lowPassCutoff_(lowPassCutoff),
      dryWetMix_(dryWetMix) {
    // The cast is unchecked and relies on the base having been given an AVAudioUnitDelay in the
    // initialiser list; change the two together.
    delayAU_ = std::static_pointer_cast<AVAudioUnitDelay>(avAudioUnit());
    delayAU_->setDelayTime(time);
    // The unit takes feedback in percent, so 0.5 is sent as 50.
    delayAU_->setFeedback(float(feedback * 100));
    delayAU_->setLowPassCutoff(float(lowPassCutoff));
    delayAU_->setWetDryMix(mixPercent(dryWetMix));
    publish("time", this, &SXDelay::time, &SXDelay::setTime);
    publish("feedback", this, &SXDelay::feedback, &SXDelay::setFeedback);
    publish("lowPassCutoff", this, &SXDelay::lowPassCutoff, &SXDelay::setLowPassCutoff);
    publish("dryWetMix", this, &SXDelay::dryWetMix, &SXDelay::setDryWetMix);
    // Writes by key go through start() and stop(), so they save and restore the mix like direct
    // calls.
    publish<bool>("isStarted", [this] { return isStarted(); }, [this](bool on) { on ? start() : stop(); });
}

std::shared_ptr<SXDelay> SXDelay::make(const std::shared_ptr<SXNode>& input, double time, double feedback,
                                       double lowPassCutoff, double dryWetMix) {
    auto node = std::make_shared<SXDelay>(time, feedback, lowPassCutoff, dryWetMix);
    if (input) input->connect(node->nextInput());
    return node;
}

void SXDelay::setTime(double seconds) {
    if (seconds == std::numeric_limits<double>::infinity()) return;  // no time to wait: the time stays
    const double stored = seconds > 0 ? seconds : 0.0;  // a NaN becomes 0 too
    time_.store(stored, std::memory_order_relaxed);
    delayAU_->setDelayTime(stored);
    didChangeValue("time");
}

void SXDelay::setFeedback(double feedback) {
    // A feedback of 1.4 is stored as 1 and sent as 100. The comparison is false for a NaN, which
    // therefore becomes 0.
    const double stored = feedback > 0 ? std::min(feedback, 1.0) : 0.0;
    feedback_.store(stored, std::memory_order_relaxed);
    delayAU_->setFeedback(float(stored * 100));
    didChangeValue("feedback");
}

void SXDelay::setLowPassCutoff(double hertz) {
    if (hertz == std::numeric_limits<double>::infinity()) return;  // no frequency: the cutoff stays
    // Negative infinity and NaN fail the comparison and become 0; only positive infinity is turned
    // away above.
    const double stored = hertz > 0 ? hertz : 0.0;
    lowPassCutoff_.store(stored, std::memory_order_relaxed);
    delayAU_->setLowPassCutoff(float(stored));
    didChangeValue("lowPassCutoff");
}

// The value read back can differ from the one in effect: a mix of 1.5 is stored as 1.5 while the
// unit gets 100.
void SXDelay::setDryWetMix(double mix) {
    // Stored as given, except that a value that is not a finite number is held to the range (not a number: dry).
    dryWetMix_.store(std::isfinite(mix) ? mix : ClosedRange<double>{0, 1}.clamp(mix), std::memory_order_relaxed);
    delayAU_->setWetDryMix(mixPercent(mix));
    didChangeValue("dryWetMix");
}

void SXDelay::start() {
    if (isStarted()) return;
    // Replaces any mix written while stopped with the saved one, and announces "dryWetMix" before
    // "isStarted".
    setDryWetMix(lastKnownMix());
    isStarted_.store(true, std::memory_order_relaxed);
    didChangeValue("isStarted");
}

void SXDelay::stop() {
    // Without this check a second stop() would save the 0 written by the first, and start() would
    // then bring back a dry signal.
    if (!isStarted()) return;
    // The mix has to be saved before the next line overwrites it.
    setLastKnownMix(dryWetMix());
    setDryWetMix(0);
    isStarted_.store(false, std::memory_order_relaxed);
    didChangeValue("isStarted");
}
