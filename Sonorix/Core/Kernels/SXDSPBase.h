#pragma once

#include "AUArrivalCount.h"
#include "AURenderEvent.h"
#include "CoreAudioTypes.h"
#include "SXKernelHandOff.h"
#include "SXParameterRampBase.h"

#include <atomic>
#include <cstdint>

struct OpaqueAudioComponentInstance;

// Base of the framework's native kernels. A kernel lives on the render thread, is addressed by small
// integer parameter addresses and renders 32-bit float samples into the buffer lists its Audio Unit hands
// it. The Audio Unit calls init (then reset) when render resources are allocated, processWithEvents on
// every render call, deinit when they are deallocated, and deletes the kernel when it goes away.
//
// processWithEvents splits a render call at the sample times of its events and of the requests timed on its
// hand-off, so that parameter changes and MIDI take effect on the right frame. Every operation below except process
// has an empty default; a kernel overrides what its node needs.
//
// Threads: other threads change what the kernel renders with either through single values the render thread
// reads (atomics: ramp targets and lengths, the started flag) or through requests on the kernel's hand-off,
// which the render thread applies at their frames, or at the start of the next cycle (see SXKernelHandOff); the
// unit's parameter tree goes through the hand-off, in order with its requests. init, reset and deinit run while no
// render runs: as render resources are allocated and deallocated.
class SXDSPBase {
public:
    SXDSPBase() = default;
    virtual ~SXDSPBase() = default;
    SXDSPBase(const SXDSPBase&) = delete;
    SXDSPBase& operator=(const SXDSPBase&) = delete;

    // Renders frameCount frames starting at frame bufferOffset of the current buffer lists. Render thread.
    virtual void process(uint32_t frameCount, uint32_t bufferOffset) = 0;

    virtual void setParameter(AUParameterAddress address, float value, bool immediate);
    virtual float getParameter(AUParameterAddress address);
    virtual void reset() {}
    virtual void clear() {}
    virtual void initializeConstant(float value);
    virtual void setupWaveform(uint32_t size);
    virtual void setWaveformValue(uint32_t index, float value);
    virtual void setupIndividualWaveform(uint32_t waveform, int32_t size);
    virtual void setIndividualWaveformValue(uint32_t waveform, uint32_t index, float value);
    virtual void trigger() {}
    virtual void triggerFrequencyAmplitude(float frequency, float amplitude);
    virtual void triggerTypeAmplitude(float type, float amplitude);
    virtual void setUpTable(float* table, uint32_t size);
    virtual void setPartitionLength(int32_t length);
    virtual void initConvolutionEngine() {}
    virtual bool isLooping() { return false; }
    virtual void toggleLooping() {}
    virtual void setTarget(OpaqueAudioComponentInstance* unit);
    virtual void addMIDIEvent(uint8_t status, uint8_t data1, uint8_t data2, double beat);
    virtual double reservedValue() { return 0.0; }
    virtual void setBuffers(AudioBufferList* inBufferList, AudioBufferList* outBufferList);
    virtual void setOutputBuffer(AudioBufferList* outBufferList);
    virtual void init(int32_t channelCount, double sampleRate);
    virtual void deinit() {}
    // A kernel that passes its input through while stopped is at rest: a resting graph asks again.
    virtual void start() {
        started.store(true, std::memory_order_relaxed);
        AUArrivalCount::noteArrival();
    }
    virtual void stop() {
        started.store(false, std::memory_order_relaxed);
        AUArrivalCount::noteArrival();
    }
    virtual bool isPlaying() { return isStarted(); }
    virtual bool isSetUp() { return initialized; }
    virtual void startRamp(AUParameterAddress address, float value, uint32_t duration);
    virtual void handleMIDIEvent(const AUMIDIEvent& midiEvent);

    // Renders one render call: the frames between events with process, each event with handleOneEvent at
    // its sample time. Render thread; never allocates.
    void processWithEvents(const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
                           const AURenderEvent* events);
    // Parameter and ramp events become startRamp, MIDI events handleMIDIEvent; others are ignored.
    void handleOneEvent(const AURenderEvent* event);

    SXKernelHandOff& handOff() { return handOff_; }

    // Render thread, when a call brings silence and no events: applies what other threads asked for before the
    // call's first frame, then whether the kernel is at rest (isAtRest) with nothing timed inside the call, in which
    // case the call is skipped. A skipped call leaves `now` where it was: a kernel at rest has nothing timed in
    // progress.
    bool skipsSilentInput(const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount);
    // Render thread, after a call that processed silence into an all-zero output: whether the kernel holds no
    // sound now, so that its silence lasts until an input or a note sounds.
    bool restsInSilence() { return holdsNoSound(); }
    // Render thread, for a cycle the whole graph rests through (AUAudioUnit::canRestThrough): whether no request
    // waits and a cycle of silence in would give silence out, changing nothing that restThrough does not do.
    bool canRestThrough() { return handOff_.hasNoPending() && restsThroughSilence(); }
    // Render thread, that cycle, with the buffers set to silence in and a scratch out: a kernel at rest is left
    // as it is; one that runs on through silence processes it as a render with no events would, but takes no
    // request (a request arriving now waits for a cycle that renders).
    void restThrough(const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount);
    // Render thread: whether restThrough has anything to move (the kernel is not at rest).
    bool movesThroughSilence() const { return !isAtRest(); }

protected:
    // Whether the kernel holds no sound and nothing in progress (no tail, no ramp on its way), so that processing
    // silence would give exact silence and leave every bit of its state as it is. Each kernel knows what that
    // means for it; the base says no, which always renders.
    virtual bool isAtRest() const { return false; }
    // Whether nothing the kernel holds would sound without new input or notes, though it may still have work to
    // do (a generator's free-running oscillator). Base: at rest.
    virtual bool holdsNoSound() { return isAtRest(); }
    // Whether, with no request and no event, a cycle of silence in gives silence out whatever the settings do
    // meanwhile (a ramp set from another thread may start), so that the output need not be looked at. Base: at
    // rest; a kernel with something free-running (an oscillator, a clock) says so when that cannot sound.
    virtual bool restsThroughSilence() { return isAtRest(); }
    // The start of each render cycle: takes what other threads asked for and applies what is due before the cycle's
    // first frame and its first event (see SXKernelHandOff::beginCycle).
    virtual void applyRequests(int64_t cycleStart, AUAudioFrameCount frameCount, const AURenderEvent* events) {
        handOff_.beginCycle(cycleStart, frameCount, events);
    }
    // Any thread: the ramp glides to the value from the next frame it is stepped; immediately moves the
    // ramp's value there too, through the hand-off. While the kernel's unit does not render, nothing sounds to
    // glide through: the ramp jumps (a new instance, or a state set up before rendering, starts at its values).
    void setRampTarget(SXParameterRampBase& ramp, float value, bool immediate);
    bool isStarted() const { return started.load(std::memory_order_relaxed); }

    int32_t channelCount = 0;
    double sampleRate = 0;
    AudioBufferList* inBufferListPtr = nullptr;   // not owned; null for a generator
    AudioBufferList* outBufferListPtr = nullptr;  // not owned
    bool initialized = true;
    std::atomic<bool> started{true};
    // Sample time of the first frame of the segment being rendered.
    int64_t now = 0;

private:
    SXKernelHandOff handOff_;
};
