/*
 * Drives a kernel through one render call. The hand-off opens the cycle, then splits it, calling
 * process for the stretches of frames and handleOneEvent for the events, which start ramps or go
 * to the MIDI handler.
 */
#include "DSPKernel.h"

void DSPKernel::handleMIDIEvent(const AUMIDIEvent&) {}

void DSPKernel::processWithEvents(const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
                                  const AURenderEvent* events) {
    const int64_t cycleStart = timestamp ? int64_t(timestamp->mSampleTime) : 0;
    handOff_.beginCycle(cycleStart, frameCount, events);
    // Comes after beginCycle, so that a call with no frames still opens its cycle.
    if (frameCount == 0) return;
    handOff_.splitCycle(
        cycleStart, frameCount, events, [this](uint32_t frames, uint32_t offset, int64_t) { process(frames, offset); },
        [this](const AURenderEvent* event) { handleOneEvent(event); });
}

bool DSPKernel::skipsSilentInput(const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount) {
    const int64_t cycleStart = timestamp ? int64_t(timestamp->mSampleTime) : 0;
    // Must precede isAtRest: a request applied here may set a ramp going and end the rest.
    handOff_.beginCycle(cycleStart, frameCount);
    return !handOff_.hasTimedWithin(cycleStart, frameCount) && isAtRest();
}

void DSPKernel::handleOneEvent(const AURenderEvent* event) {
    switch (event->head.eventType) {
        case AURenderEventType::Parameter:
        case AURenderEventType::ParameterRamp:
            startRamp(event->parameter.parameterAddress, event->parameter.value,
                      event->parameter.rampDurationSampleFrames);
            break;
        case AURenderEventType::MIDI: handleMIDIEvent(event->MIDI); break;
        default: break;
    }
}
