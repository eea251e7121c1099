#include "SXTimePitch.h"

#include "ClosedRange.h"

#include <cmath>

namespace {

constexpr ClosedRange<double> kTimePitchRates{0.03125, 32};
constexpr ClosedRange<double> kPitchRange{-2400, 2400};
constexpr ClosedRange<double> kOverlapRange{3, 32};

}  // namespace

SXTimePitch::SXTimePitch(double rate, double pitch, double overlap)
    : SXNode(std::shared_ptr<AVAudioUnit>(AVAudioUnitTimePitch::make()), true),
      timePitchAU_(std::dynamic_pointer_cast<AVAudioUnitTimePitch>(avAudioUnit())), rate_(rate), pitch_(pitch),
      overlap_(overlap) {
    timePitchAU_->setRate(float(rate));
    timePitchAU_->setPitch(float(pitch));
    timePitchAU_->setOverlap(float(overlap));
    publish("rate", this, &SXTimePitch::rate, &SXTimePitch::setRate);
    publish("pitch", this, &SXTimePitch::pitch, &SXTimePitch::setPitch);
    publish("overlap", this, &SXTimePitch::overlap, &SXTimePitch::setOverlap);
    publish<bool>("isStarted", [this] { return isStarted(); }, [this](bool on) { on ? start() : stop(); });
}

std::shared_ptr<SXTimePitch> SXTimePitch::make(const std::shared_ptr<SXNode>& input, double rate, double pitch,
                                               double overlap) {
    auto node = std::make_shared<SXTimePitch>(rate, pitch, overlap);
    if (input) input->connect(node->nextInput());
    return node;
}

void SXTimePitch::setRate(double rate) {
    if (std::isnan(rate)) return;
    rate_.store(kTimePitchRates.clamp(rate), std::memory_order_relaxed);
    timePitchAU_->setRate(float(SXTimePitch::rate()));
    didChangeValue("rate");
}

void SXTimePitch::setPitch(double cents) {
    if (std::isnan(cents)) return;
    pitch_.store(kPitchRange.clamp(cents), std::memory_order_relaxed);
    timePitchAU_->setPitch(float(pitch()));
    didChangeValue("pitch");
}

void SXTimePitch::setOverlap(double overlap) {
    if (std::isnan(overlap)) return;
    overlap_.store(kOverlapRange.clamp(overlap), std::memory_order_relaxed);
    timePitchAU_->setOverlap(float(SXTimePitch::overlap()));
    didChangeValue("overlap");
}
