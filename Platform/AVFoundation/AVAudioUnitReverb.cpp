/*
 * Drives the built-in reverb unit through its global parameters; the room and the mix are held by
 * the unit, not by the node.
 */
#include "AVAudioUnitReverb.h"

#include "BuiltInEffectRegistry.h"
#include "BuiltInReverb.h"
#include "MusicDevice.h"

AVAudioUnitReverb::AVAudioUnitReverb() : AVAudioUnitEffect(BuiltInEffectRegistry::reverbDescription()) {}

void AVAudioUnitReverb::loadFactoryPreset(AVAudioUnitReverbPreset preset) {
    // The room travels as its enum number in a float, so cathedral is sent as 8.0; the enum's
    // values must keep matching the unit's numbering.
    AudioUnitSetParameter(audioUnit(), BuiltInReverb::RoomType, kAudioUnitScope_Global, 0, float(preset), 0);
}

float AVAudioUnitReverb::wetDryMix() const {
    AudioUnitParameterValue value = 0;
    AudioUnitGetParameter(audioUnit(), BuiltInReverb::WetDryMix, kAudioUnitScope_Global, 0, &value);
    return value;
}

void AVAudioUnitReverb::setWetDryMix(float percent) {
    AudioUnitSetParameter(audioUnit(), BuiltInReverb::WetDryMix, kAudioUnitScope_Global, 0, percent, 0);
}
