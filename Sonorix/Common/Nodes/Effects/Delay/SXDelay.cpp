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
    delayAU_ = std::static_pointer_cast<AVAudioUnitDelay>(avAudioUnit());
    delayAU_->setDelayTime(time_);
    delayAU_->setFeedback(float(feedback * 100));
    delayAU_->setLowPassCutoff(float(lowPassCutoff));
    delayAU_->setWetDryMix(mixPercent(dryWetMix));
}

std::shared_ptr<SXDelay> SXDelay::make(const std::shared_ptr<SXNode>& input, double time, double feedback,
                                       double lowPassCutoff, double dryWetMix) {
    auto node = std::make_shared<SXDelay>(time, feedback, lowPassCutoff, dryWetMix);
    if (input) input->connect(node->nextInput());
    return node;
}

void SXDelay::setTime(double seconds) {
    if (seconds == std::numeric_limits<double>::infinity()) return;  // no time to wait: the time stays
    time_ = seconds > 0 ? seconds : 0.0;  // a NaN becomes 0 too
    delayAU_->setDelayTime(time_);
}

void SXDelay::setFeedback(double feedback) {
    feedback_ = feedback > 0 ? std::min(feedback, 1.0) : 0.0;
    delayAU_->setFeedback(float(feedback_ * 100));
}

void SXDelay::setLowPassCutoff(double hertz) {
    if (hertz == std::numeric_limits<double>::infinity()) return;  // no frequency: the cutoff stays
    lowPassCutoff_ = hertz > 0 ? hertz : 0.0;
    delayAU_->setLowPassCutoff(float(lowPassCutoff_));
}

void SXDelay::setDryWetMix(double mix) {
    // Stored as given, except that a value that is not a finite number is held to the range (not a number: dry).
    dryWetMix_ = std::isfinite(mix) ? mix : ClosedRange<double>{0, 1}.clamp(mix);
    delayAU_->setWetDryMix(mixPercent(mix));
}

void SXDelay::start() {
    if (isStarted_) return;
    setDryWetMix(lastKnownMix_);
    isStarted_ = true;
}

void SXDelay::stop() {
    if (!isStarted_) return;
    lastKnownMix_ = dryWetMix_;
    setDryWetMix(0);
    isStarted_ = false;
}
