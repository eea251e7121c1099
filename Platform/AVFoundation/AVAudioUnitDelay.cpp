/*
 * Maps each delay setting to one parameter of the built-in delay unit. The node keeps no copy of
 * its own: getters and setters go through get and set to the unit, so a value read back is the one
 * the unit holds.
 */
#include "AVAudioUnitDelay.h"

#include "BuiltInDelay.h"
#include "BuiltInEffectRegistry.h"
#include "MusicDevice.h"

AVAudioUnitDelay::AVAudioUnitDelay() : AVAudioUnitEffect(BuiltInEffectRegistry::delayDescription()) {}

float AVAudioUnitDelay::get(AudioUnitParameterID id) const {
    AudioUnitParameterValue value = 0;
    // The status is not looked at; if the call writes nothing, the caller gets the initial 0.
    AudioUnitGetParameter(audioUnit(), id, kAudioUnitScope_Global, 0, &value);
    return value;
}

void AVAudioUnitDelay::set(AudioUnitParameterID id, float value) {
    AudioUnitSetParameter(audioUnit(), id, kAudioUnitScope_Global, 0, value, 0);
}

double AVAudioUnitDelay::delayTime() const { return get(BuiltInDelay::DelayTime); }
// The unit takes floats, so a time such as 0.1 is rounded to the nearest float and may not compare
// equal when read back.
void AVAudioUnitDelay::setDelayTime(double seconds) { set(BuiltInDelay::DelayTime, float(seconds)); }
float AVAudioUnitDelay::feedback() const { return get(BuiltInDelay::Feedback); }
void AVAudioUnitDelay::setFeedback(float percent) { set(BuiltInDelay::Feedback, percent); }
float AVAudioUnitDelay::lowPassCutoff() const { return get(BuiltInDelay::LowPassCutoff); }
void AVAudioUnitDelay::setLowPassCutoff(float hertz) { set(BuiltInDelay::LowPassCutoff, hertz); }
float AVAudioUnitDelay::wetDryMix() const { return get(BuiltInDelay::WetDryMix); }
void AVAudioUnitDelay::setWetDryMix(float percent) { set(BuiltInDelay::WetDryMix, percent); }
