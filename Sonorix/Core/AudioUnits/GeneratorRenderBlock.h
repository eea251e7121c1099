#pragma once

#include "AUAudioUnit.h"
#include "BufferedOutputBus.h"

// The render block of a generator unit: its kernel writes into the host's buffers, or the bus's own when the
// host gives none, and plays the events of the cycle.
template <typename Kernel>
AUInternalRenderBlock generatorRenderBlock(BufferedOutputBus& bus, Kernel& kernel) {
    return [&bus, &kernel](AudioUnitRenderActionFlags*, const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
                           int64_t, AudioBufferList* outputData, const AURenderEvent* events,
                           const AURenderPullInputBlock&) -> OSStatus {
        const OSStatus status = bus.prepareOutputList(outputData, frameCount, true);
        if (status != noErr) return status;
        kernel.outBufferListPtr = outputData;
        kernel.processWithEvents(timestamp, frameCount, events);
        return noErr;
    };
}
