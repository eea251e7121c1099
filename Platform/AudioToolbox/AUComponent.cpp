/*
 * Turns C calls on a unit handle into calls on the AUAudioUnit behind it. The notification calls
 * reject a null unit and pass the rest on; the property call checks its arguments, picks the bus
 * array by scope and copies out one bus's format.
 */
#include "AUComponent.h"

#include <cstring>

OSStatus AudioUnitAddRenderNotify(AudioUnit unit, AURenderCallback proc, void* refCon) {
    if (!unit) return kAudio_ParamError;
    return AUAudioUnit::fromAudioUnit(unit)->addRenderNotify(proc, refCon);
}

OSStatus AudioUnitRemoveRenderNotify(AudioUnit unit, AURenderCallback proc, void* refCon) {
    if (!unit) return kAudio_ParamError;
    return AUAudioUnit::fromAudioUnit(unit)->removeRenderNotify(proc, refCon);
}

OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              void* outData, UInt32* ioDataSize) {
    if (!unit || !ioDataSize) return kAudio_ParamError;
    // Tested before the buffer, so an unknown property gives this error even when outData is null.
    if (id != kAudioUnitProperty_StreamFormat) return kAudioUnitErr_InvalidProperty;
    if (!outData || *ioDataSize < sizeof(AudioStreamBasicDescription)) return kAudio_ParamError;
    AUAudioUnit* au = AUAudioUnit::fromAudioUnit(unit);
    std::shared_ptr<AUAudioUnitBusArray> busses;
    if (scope == kAudioUnitScope_Output)
        busses = au->outputBusses();
    else if (scope == kAudioUnitScope_Input)
        busses = au->inputBusses();
    else
        return kAudioUnitErr_InvalidScope;
    // The bound must be checked first, because operator[] throws past the end: with two busses,
    // element 2 returns the error here.
    if (!busses || element >= busses->count()) return kAudioUnitErr_InvalidElement;
    const AudioStreamBasicDescription description = (*busses)[element]->format().streamDescription();
    std::memcpy(outData, &description, sizeof description);
    *ioDataSize = sizeof description;
    return noErr;
}
