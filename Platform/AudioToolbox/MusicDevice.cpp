/*
 * Offers C-style calls that resolve an AudioUnit handle to its AUAudioUnit object and forward MIDI
 * messages and parameter access to it. A null handle is answered with kAudio_ParamError before it
 * is resolved.
 */
#include "MusicDevice.h"

OSStatus MusicDeviceMIDIEvent(AudioUnit unit, UInt32 status, UInt32 data1, UInt32 data2, UInt32 offsetSampleFrame) {
    if (!unit) return kAudio_ParamError;
    // Program change and channel pressure carry one data byte.
    uint8_t bytes[3] = {uint8_t(status), uint8_t(data1 & 0x7f), uint8_t(data2 & 0x7f)};
    // The low four bits are the channel and are masked off to find the message kind: 0xC5 becomes
    // 0xC0, so two bytes are sent and data2 is ignored.
    uint8_t kind = uint8_t(status) & 0xf0;
    int64_t length = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
    // Adding the offset to the immediate time places the event that many frames into the cycle,
    // without knowing the unit's current sample time.
    AUAudioUnit::fromAudioUnit(unit)->scheduleMIDIEvent(AUEventSampleTimeImmediate + offsetSampleFrame, 0, length,
                                                        bytes);
    return noErr;
}

OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value, UInt32 bufferOffsetInFrames) {
    if (!unit) return kAudio_ParamError;
    return AUAudioUnit::fromAudioUnit(unit)->setParameter(id, scope, element, value, bufferOffsetInFrames);
}

OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* value) {
    if (!unit) return kAudio_ParamError;
    return AUAudioUnit::fromAudioUnit(unit)->getParameter(id, scope, element, value);
}
