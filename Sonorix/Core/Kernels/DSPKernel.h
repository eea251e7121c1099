#pragma once

#include "AURenderEvent.h"
#include "CoreAudioTypes.h"

#include <cstdint>

// Base of the older kernels, which live as members of their Audio Unit and are called from the unit's own
// render block. Like the newer base, it splits each render call at the sample times of its events.
class DSPKernel {
public:
    DSPKernel() = default;
    virtual ~DSPKernel() = default;

    virtual void process(uint32_t frameCount, uint32_t bufferOffset) = 0;
    virtual void startRamp(AUParameterAddress address, float value, uint32_t duration) = 0;
    virtual void handleMIDIEvent(const AUMIDIEvent& midiEvent);

    // Render thread; never allocates. The current time belongs to the call, not to the kernel.
    void processWithEvents(const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
                           const AURenderEvent* events);
    void handleOneEvent(const AURenderEvent* event);
};
