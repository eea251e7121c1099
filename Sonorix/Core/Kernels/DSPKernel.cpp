#include "DSPKernel.h"

#include "RenderEventSplitter.h"

void DSPKernel::handleMIDIEvent(const AUMIDIEvent&) {}

void DSPKernel::processWithEvents(const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
                                  const AURenderEvent* events) {
    handOff_.applyPending();
    if (frameCount == 0) return;
    const int64_t now = timestamp ? int64_t(timestamp->mSampleTime) : 0;
    RenderEventSplitter::split(
        now, frameCount, events, [this](uint32_t frames, uint32_t offset) { process(frames, offset); },
        [this](const AURenderEvent* event) { handleOneEvent(event); });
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
