/*
 * Forwards the rate to a varispeed unit that the node creates itself and that holds the value.
 */
#include "AVAudioUnitVarispeed.h"

#include "VarispeedAudioUnit.h"

namespace {

AudioComponentDescription varispeedDescription() {
    // aufc / vari / appl
    return AudioComponentDescription{0x61756663, 0x76617269, 0x6170706C, 0, 0};
}

}  // namespace

AVAudioUnitVarispeed::AVAudioUnitVarispeed()
    : AVAudioUnitEffect(std::make_shared<VarispeedAudioUnit>(varispeedDescription(), 0)) {}

float AVAudioUnitVarispeed::rate() const {
    // The cast relies on the constructor above always supplying a VarispeedAudioUnit.
    return static_cast<const VarispeedAudioUnit&>(*auAudioUnit()).rate();
}

void AVAudioUnitVarispeed::setRate(float rate) { static_cast<VarispeedAudioUnit&>(*auAudioUnit()).setRate(rate); }
