/*
 * Supplies the do-nothing defaults a kernel may override and the control path of a render call.
 * processWithEvents first applies waiting requests, then lets the hand-off cut the cycle into
 * segments for process and pass events to handleOneEvent, which turns them into startRamp or
 * handleMIDIEvent. Throughout, `now` carries the sample time, while skipsSilentInput and
 * restThrough cover cycles of silence.
 */
#include "SXDSPBase.h"

#include <algorithm>

void SXDSPBase::setParameter(AUParameterAddress, float, bool) {}
float SXDSPBase::getParameter(AUParameterAddress) { return 0.0f; }
void SXDSPBase::initializeConstant(float) {}
void SXDSPBase::setupWaveform(uint32_t) {}
void SXDSPBase::setWaveformValue(uint32_t, float) {}
void SXDSPBase::setupIndividualWaveform(uint32_t, int32_t) {}
void SXDSPBase::setIndividualWaveformValue(uint32_t, uint32_t, float) {}
void SXDSPBase::triggerFrequencyAmplitude(float, float) {}
void SXDSPBase::triggerTypeAmplitude(float, float) {}
void SXDSPBase::setUpTable(float*, uint32_t) {}
void SXDSPBase::setPartitionLength(int32_t) {}
void SXDSPBase::setTarget(OpaqueAudioComponentInstance*) {}
void SXDSPBase::addMIDIEvent(uint8_t, uint8_t, uint8_t, double) {}
void SXDSPBase::startRamp(AUParameterAddress, float, uint32_t) {}
void SXDSPBase::handleMIDIEvent(const AUMIDIEvent&) {}

void SXDSPBase::setBuffers(AudioBufferList* inBufferList, AudioBufferList* outBufferList) {
    inBufferListPtr = inBufferList;
    outBufferListPtr = outBufferList;
}

void SXDSPBase::setOutputBuffer(AudioBufferList* outBufferList) { outBufferListPtr = outBufferList; }

void SXDSPBase::init(int32_t channels, double rate) {
    channelCount = channels;
    sampleRate = rate;
}

void SXDSPBase::setRampTarget(SXParameterRampBase& ramp, float value, bool immediate) {
    if (handOff_.isHeldFromRendering()) immediate = true;
    ramp.setTarget(value, false);
    if (!immediate) return;
    // The request makes the jump at the start of the next cycle (or at once while no render runs); should the
    // queue be full, the ramp's next step makes it all the same.
    ramp.requestJump(value);
    // The request holds only a pointer to the ramp, so the ramp must outlive it.
    handOff_.perform([target = &ramp] { target->takeRequestedJump(); });
}

void SXDSPBase::processWithEvents(const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
                                  const AURenderEvent* events) {
    // Fractions of a sample are dropped (480.5 becomes 480); without a timestamp the cycle counts
    // from 0.
    const int64_t cycleStart = timestamp ? int64_t(timestamp->mSampleTime) : 0;
    now = cycleStart;
    // Comes before the frame check, so that a call of 0 frames still takes its requests.
    applyRequests(cycleStart, frameCount, events);
    if (frameCount == 0) return;
    handOff_.splitCycle(
        cycleStart, frameCount, events,
        [this](uint32_t frames, uint32_t offset, int64_t sampleTime) {
            now = sampleTime;
            process(frames, offset);
        },
        [this](const AURenderEvent* event) { handleOneEvent(event); });
    // The segments leave `now` at the last one's start. From 1000, a 512-frame cycle ends with
    // 1512, which skipsSilentInput takes as its start when it gets no timestamp.
    now = cycleStart + frameCount;
}

bool SXDSPBase::skipsSilentInput(const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount) {
    const int64_t cycleStart = timestamp ? int64_t(timestamp->mSampleTime) : now;
    // Must precede the isAtRest check: a request applied here may start something that ends the
    // rest.
    applyRequests(cycleStart, frameCount, nullptr);
    return !handOff_.hasTimedWithin(cycleStart, frameCount) && isAtRest();
}

void SXDSPBase::restThrough(const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount) {
    if (isAtRest() || frameCount == 0) return;
    now = timestamp ? int64_t(timestamp->mSampleTime) : 0;
    process(frameCount, 0);
    now += frameCount;
}

void SXDSPBase::handleOneEvent(const AURenderEvent* event) {
    switch (event->head.eventType) {
        case AURenderEventType::Parameter:
        case AURenderEventType::ParameterRamp:
            // Both kinds share one path, so a kernel's startRamp must also cope with the duration
            // a plain parameter event carries, such as 0.
            startRamp(event->parameter.parameterAddress, event->parameter.value,
                      event->parameter.rampDurationSampleFrames);
            break;
        case AURenderEventType::MIDI: handleMIDIEvent(event->MIDI); break;
        default: break;  // system exclusive and anything else: ignored
    }
}
