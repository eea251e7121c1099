#include "SXVariSpeed.h"

#include "ClosedRange.h"

#include <cmath>

namespace {

constexpr ClosedRange<double> kVariSpeedRates{0.25, 4};

}  // namespace

SXVariSpeed::SXVariSpeed(double rate)
    : SXNode(std::shared_ptr<AVAudioUnit>(AVAudioUnitVarispeed::make()), true),
      variSpeedAU_(std::dynamic_pointer_cast<AVAudioUnitVarispeed>(avAudioUnit())), rate_(rate),
      lastKnownRate_(rate) {
    variSpeedAU_->setRate(float(rate));
    publish("rate", this, &SXVariSpeed::rate, &SXVariSpeed::setRate);
    publish<bool>("isStarted", [this] { return isStarted(); }, [this](bool on) { on ? start() : stop(); });
}

std::shared_ptr<SXVariSpeed> SXVariSpeed::make(const std::shared_ptr<SXNode>& input, double rate) {
    auto node = std::make_shared<SXVariSpeed>(rate);
    if (input) input->connect(node->nextInput());
    return node;
}

void SXVariSpeed::setRate(double rate) {
    if (std::isnan(rate)) return;
    const double stored = kVariSpeedRates.clamp(rate);
    rate_.store(stored, std::memory_order_relaxed);
    variSpeedAU_->setRate(float(stored));
    didChangeValue("rate");
}

void SXVariSpeed::stop() {
    lastKnownRate_.store(rate(), std::memory_order_relaxed);
    setRate(1.0);
}

void SXVariSpeed::start() { setRate(lastKnownRate()); }
