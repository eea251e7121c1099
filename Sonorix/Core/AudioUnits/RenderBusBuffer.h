#pragma once

#include "AUAudioUnitBus.h"
#include "AURenderEvent.h"
#include "AVAudioPCMBuffer.h"

#include <cstdint>
#include <memory>

// A bus with its own PCM buffer, held by value in an older Audio Unit: set up with a format when the unit is
// made, allocated with the unit's render resources and deallocated with them.
class RenderBusBuffer {
public:
    // Clears the buffer; makes the bus in the format (a format the bus refuses leaves no bus) with room for
    // maxChannels channels.
    void setUp(const AVAudioFormat& format, uint32_t maxChannels);
    // A PCM buffer in the bus's format holding maxFrames frames.
    void allocate(uint32_t maxFrames);
    void deallocate();

    std::shared_ptr<AUAudioUnitBus> bus;
    uint32_t maxFrames = 0;
    std::shared_ptr<AVAudioPCMBuffer> pcmBuffer;
    const AudioBufferList* originalAudioBufferList = nullptr;  // the PCM buffer's own list
    AudioBufferList* mutableAudioBufferList = nullptr;         // handed to pulls and kernels
};
