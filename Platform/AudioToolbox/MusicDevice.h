#pragma once

#include "AUAudioUnit.h"

// Sends a MIDI message to a unit: it reaches the unit's render block as a MIDI event in its next render
// cycle, `offsetSampleFrame` frames in. Safe from any thread; never blocks.
OSStatus MusicDeviceMIDIEvent(AudioUnit unit, UInt32 status, UInt32 data1, UInt32 data2, UInt32 offsetSampleFrame);

// Sets or reads a parameter of a unit; the unit decides how (the base goes through its parameter tree).
OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value, UInt32 bufferOffsetInFrames);
OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* value);
