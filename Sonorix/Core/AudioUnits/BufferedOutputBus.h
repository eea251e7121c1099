#pragma once

#include "RenderBusBuffer.h"

// An output bus whose buffer stands in for output memory a host did not give.
class BufferedOutputBus : public RenderBusBuffer {
public:
    // Prepares a host's output list for frameCount frames: each buffer takes the channel count of the
    // buffer's own, a byte size of frameCount × 4 and, when it has no memory, the buffer's memory; zeroFill
    // zeroes what will be rendered. Refuses (changing nothing) more frames than allocated for, more buffers
    // than the bus has, or host memory too small for the frames.
    OSStatus prepareOutputList(AudioBufferList* outBufferList, AUAudioFrameCount frameCount, bool zeroFill);
};
