#pragma once

#include "CoreAudioTypes.h"

#include <cstdint>
#include <functional>

using AUEventSampleTime = int64_t;
using AUAudioFrameCount = uint32_t;
using AUParameterAddress = uint64_t;
using AUValue = float;
using AudioUnitParameterID = uint32_t;
using AudioUnitParameterValue = float;
using AudioUnitScope = uint32_t;
using AudioUnitElement = uint32_t;

// A time in the next render cycle: "immediate" plus a frame offset into that cycle.
constexpr AUEventSampleTime AUEventSampleTimeImmediate = AUEventSampleTime(0xffffffff00000000ull);

enum : AudioUnitScope { kAudioUnitScope_Global = 0, kAudioUnitScope_Input = 1, kAudioUnitScope_Output = 2 };

enum class AURenderEventType : uint8_t {
    Parameter = 1,
    ParameterRamp = 2,
    MIDI = 8,
    MIDISysEx = 9,
};

union AURenderEvent;

struct AURenderEventHeader {
    AURenderEvent* next;
    AUEventSampleTime eventSampleTime;
    AURenderEventType eventType;
    uint8_t reserved[3];
};

struct AUParameterEvent {
    AURenderEvent* next;
    AUEventSampleTime eventSampleTime;
    AURenderEventType eventType;
    uint8_t reserved[3];
    AUAudioFrameCount rampDurationSampleFrames;
    AUParameterAddress parameterAddress;
    AUValue value;
};

// A MIDI message of up to three bytes. SysEx events carry only the bytes that fit in `data`.
struct AUMIDIEvent {
    AURenderEvent* next;
    AUEventSampleTime eventSampleTime;
    AURenderEventType eventType;
    uint8_t reserved[3];
    uint16_t length;
    uint8_t cable;
    uint8_t data[3];
};

// One event of the linked list handed to a render block; times are absolute sample times, in order.
union AURenderEvent {
    AURenderEventHeader head;
    AUParameterEvent parameter;
    AUMIDIEvent MIDI;
};

// Blocks. Calling them never allocates; they are made when render resources are allocated. The pull block
// an engine hands a render call is valid during that call; a copy kept for later stays valid only until the
// engine's graph next changes (attach, detach, connect, disconnect, taps).
using AURenderPullInputBlock = std::function<OSStatus(AudioUnitRenderActionFlags* actionFlags,
                                                      const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
                                                      int64_t inputBusNumber, AudioBufferList* inputData)>;
using AURenderBlock = std::function<OSStatus(AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                                             AUAudioFrameCount frameCount, int64_t outputBusNumber,
                                             AudioBufferList* outputData, const AURenderPullInputBlock& pullInputBlock)>;
using AUInternalRenderBlock = std::function<OSStatus(
    AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
    int64_t outputBusNumber, AudioBufferList* outputData, const AURenderEvent* realtimeEventListHead,
    const AURenderPullInputBlock& pullInputBlock)>;
using AUScheduleParameterBlock = std::function<void(AUEventSampleTime eventSampleTime,
                                                    AUAudioFrameCount rampDurationSampleFrames,
                                                    AUParameterAddress parameterAddress, AUValue value)>;
using AUScheduleMIDIEventBlock =
    std::function<void(AUEventSampleTime eventSampleTime, uint8_t cable, int64_t length, const uint8_t* midiBytes)>;
