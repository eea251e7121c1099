/*
 * Sets up an instrument unit with a single output bus in the node default format, and gives the
 * description that identifies it.
 */
#include "AVAudioUnitSilentInstrument.h"

#include "AVAudioNode.h"

AVAudioUnitSilentInstrument::AVAudioUnitSilentInstrument(const AudioComponentDescription& description,
                                                         AudioComponentInstantiationOptions options)
    : AUAudioUnit(description, options) {
    // Made in the body, once the base unit is constructed, because the bus array is handed this
    // unit.
    outputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::output,
                                         {AUAudioUnitBus::make(AVAudioNode::defaultFormat())});
}

AudioComponentDescription AVAudioUnitSilentInstrument::samplerDescription() {
    return {kAudioUnitType_MusicDevice, kAudioUnitSubType_Sampler, kAudioUnitManufacturer_Apple, 0, 0};
}
