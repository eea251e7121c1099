/*
 * Forwards the node's settings to a time-pitch unit that the node creates itself, so rate, pitch
 * and overlap live in the unit alone.
 */
#include "AVAudioUnitTimePitch.h"

#include "TimePitchAudioUnit.h"

namespace {

AudioComponentDescription timePitchDescription() {
    // aufc / tmpt / appl
    return AudioComponentDescription{0x61756663, 0x746D7074, 0x6170706C, 0, 0};
}

// The unchecked cast holds because the only constructor passes a TimePitchAudioUnit to the base,
// which keeps that pointer private. Another constructor must keep to this.
TimePitchAudioUnit& unitOf(const AVAudioUnitTimePitch& node) {
    return static_cast<TimePitchAudioUnit&>(*node.auAudioUnit());
}

}  // namespace

AVAudioUnitTimePitch::AVAudioUnitTimePitch()
    : AVAudioUnitEffect(std::make_shared<TimePitchAudioUnit>(timePitchDescription(), 0)) {}

float AVAudioUnitTimePitch::rate() const { return unitOf(*this).rate(); }
void AVAudioUnitTimePitch::setRate(float rate) { unitOf(*this).setRate(rate); }
float AVAudioUnitTimePitch::pitch() const { return unitOf(*this).pitch(); }
void AVAudioUnitTimePitch::setPitch(float cents) { unitOf(*this).setPitch(cents); }
float AVAudioUnitTimePitch::overlap() const { return unitOf(*this).overlap(); }
void AVAudioUnitTimePitch::setOverlap(float overlap) { unitOf(*this).setOverlap(overlap); }
