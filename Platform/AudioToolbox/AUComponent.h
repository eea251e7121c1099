#pragma once

#include "AUAudioUnit.h"

// The C calls on a unit instance that reach its render notifications and its properties.

using AudioUnitPropertyID = UInt32;
// The format of a bus (an AudioStreamBasicDescription), by scope (input or output) and element (the bus).
constexpr AudioUnitPropertyID kAudioUnitProperty_StreamFormat = 8;

// Installs a notification that the unit calls before and after each of its renders (see AURenderCallback).
// -50 for a null unit or function, or when the unit holds as many as it can.
OSStatus AudioUnitAddRenderNotify(AudioUnit unit, AURenderCallback proc, void* refCon);
// Removes it again; returns once no render that may still call it is in progress. -50 when it is not installed.
OSStatus AudioUnitRemoveRenderNotify(AudioUnit unit, AURenderCallback proc, void* refCon);

// Reads a property into `outData`, whose size in bytes `ioDataSize` gives and receives. Only the stream format
// is known (-10879 for others); -10866 for a scope without busses, -10877 for a bus the scope lacks, -50 for a
// null unit or a size too small.
OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              void* outData, UInt32* ioDataSize);
