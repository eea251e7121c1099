/*
 * Passes parameter reads and writes on to the held audio unit; without a unit, writes do nothing.
 */
#include "AUWrapper.h"

#include "MusicDevice.h"

void AUWrapper::setParameter(AudioUnitParameterID parameter, double value) const {
    if (!unit_) return;
    AudioUnitSetParameter(unit_->audioUnit(), parameter, kAudioUnitScope_Global, 0, AudioUnitParameterValue(value), 0);
}

float AUWrapper::parameter(AudioUnitParameterID parameter) const {
    // Set beforehand because the status of the read is not looked at.
    AudioUnitParameterValue value = 0;
    if (unit_) AudioUnitGetParameter(unit_->audioUnit(), parameter, kAudioUnitScope_Global, 0, &value);
    return value;
}
