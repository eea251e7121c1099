#pragma once

#include "RenderBusBuffer.h"

// An input bus that pulls its input into its own buffer.
class BufferedInputBus : public RenderBusBuffer {
public:
    // Pulls frameCount frames into the mutable list (reset to the buffer's own pointers and capacity first).
    // -10876 without a pull block; more frames than allocated for are refused without pulling.
    OSStatus pullInputBuffers(AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                              AUAudioFrameCount frameCount, int64_t inputBusNumber,
                              const AURenderPullInputBlock& pullInputBlock);
};
