#pragma once

#include "AURenderEvent.h"
#include "CoreAudioTypes.h"
#include "SXKernelHandOff.h"

#include <cstdint>

// Base of the older kernels, which live as members of their Audio Unit and are called from the unit's own
// render block. Like the newer base, it splits each render call at the sample times of its events and of the
// requests other threads time through its hand-off, and applies the others at the start of each render call.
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

    SXKernelHandOff& handOff() { return handOff_; }

    // Render thread, when a call brings silence and no events: applies what other threads asked for before the
    // call's first frame, then whether the kernel is at rest with nothing timed inside the call, in which case the
    // call may be skipped.
    bool skipsSilentInput(const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount);
    // Whether the kernel holds no sound and nothing in progress (no filter history, no ramp on its way), so that
    // processing silence would give silence and leave its state as it is. Base: never.
    virtual bool isAtRest() const { return false; }
    // Render thread, for a cycle the whole graph rests through: no request waits and the kernel is at rest, so the
    // cycle is skipped as a silent call would be.
    bool canRestThrough() const { return handOff_.hasNoPending() && isAtRest(); }

private:
    SXKernelHandOff handOff_;
};
