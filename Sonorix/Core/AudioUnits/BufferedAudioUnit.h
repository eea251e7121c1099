#pragma once

#include "AUAudioUnit.h"
#include "AVAudioFormat.h"
#include "ZeroedFloats.h"

#include <functional>
#include <memory>

// An Audio Unit with one input bus (unless the subclass declines it) and one output bus in the settings'
// format, render buffers sized when render resources are allocated, and a render block that pulls the
// input, prepares the output and hands both to a processing block.
//
// Initialisation completes on first use (the busses, the tree, allocation, ...), never in a base
// constructor, so that the subclass's answers to shouldAllocateInputBus and shouldClearOutputBuffer are the
// ones taken. A subclass constructor may use the unit freely in its body.
//
// The render block never reads or writes past the memory it was given or made: it refuses more frames than
// allocated for, more than kMaxChannelCount buffers, more buffers than the unit's channels, and host
// buffers too small for the frames; the processing block always sees one buffer per channel of the unit's
// format (channels a host did not ask for are rendered into the unit's own memory).
class BufferedAudioUnit : public AUAudioUnit {
public:
    static constexpr UInt32 kMaxChannelCount = 16;

    // (input list or null, output list, timestamp, frame count, first event or null). Render thread.
    using ProcessEventsBlock = std::function<void(AudioBufferList* inBufferList, AudioBufferList* outBufferList,
                                                  const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
                                                  const AURenderEvent* events)>;

    BufferedAudioUnit(const AudioComponentDescription& componentDescription,
                      AudioComponentInstantiationOptions options,
                      std::size_t scheduledEventCapacity = kHostScheduledEventCapacity);
    ~BufferedAudioUnit() override;

    virtual bool shouldAllocateInputBus() const { return true; }
    virtual bool shouldClearOutputBuffer() const { return false; }

    // Render thread, asked only when the input is silent (or there is none) and the call brings no events.
    // True when the unit holds no sound and processing silence would give exact silence and change nothing:
    // then the call is skipped, the output zeroed and marked silent. Base: never.
    virtual bool skipsSilentInput(const AudioTimeStamp* /*timestamp*/, AUAudioFrameCount /*frameCount*/) {
        return false;
    }
    // Render thread, after processing a silent input: whether the unit now holds no sound, so that with the
    // output all zero the call's output is marked silent for what follows. Base: never.
    virtual bool restsInSilence() { return false; }
    // Render thread, likewise: whether an output of exact +0 is marked silent even while the unit holds sound
    // no one hears (voices under a volume at 0), so that what follows leaves it out. The mark then says only
    // that this call's output is silence: whether the unit may rest is asked apart (restsThroughSilence).
    // Base: no.
    virtual bool marksZeroOutputSilent() { return false; }
    // Render thread, for a cycle the whole graph rests through (see AUAudioUnit::canRestThrough): whether a
    // cycle of silence in, with no events, gives silence out and changes nothing restThroughSilence does not do.
    // Base: never.
    virtual bool restsThroughSilence() { return false; }
    // Whether restThroughSilence has anything to move, so that silence must be laid out for it. Base: yes.
    virtual bool movesThroughSilence() { return true; }
    bool movesWhileResting() override { return processEventsBlock_ && movesThroughSilence(); }
    // That cycle: the input list (null for a generator) holds silence, the output list the unit's own memory,
    // which no one hears. Base: nothing.
    virtual void restThroughSilence(AudioBufferList* /*inBufferList*/, AudioBufferList* /*outBufferList*/,
                                    const AudioTimeStamp& /*timestamp*/, AUAudioFrameCount /*frameCount*/) {}

    std::shared_ptr<AUAudioUnitBusArray> inputBusses() override;
    std::shared_ptr<AUAudioUnitBusArray> outputBusses() override;

    // Throws OSStatusError: -10868 when the input and output formats differ (or the format has more than
    // kMaxChannelCount channels). A second allocation keeps the buffers already held.
    void allocateRenderResources() override;
    void deallocateRenderResources() override;

    // Base: copies each input buffer into the output buffer of the same index, or zeroes the output when
    // there is no input.
    virtual ProcessEventsBlock processEventsBlock(const AVAudioFormat& format);
    AUInternalRenderBlock internalRenderBlock() override;

    // The render buffers, channel after channel; null unless allocated.
    const float* inputBuffer() const { return inputBuffer_.data(); }
    const float* ouputBuffer() const { return ouputBuffer_.data(); }

protected:
    bool kernelCanRest(AUAudioFrameCount frameCount) override;
    void restKernelThrough(const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount) override;
    // Without the looks at the allocation, the frame count and movesThroughSilence: restOnUnder comes only while
    // their answers stand (a change of resources or of what the kernel holds notes its arrival).
    void restKernelOn(const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount) override;
    // Runs completeInitialisation once, on the first call.
    void ensureInitialised() const;
    // Makes the busses from the settings' format and takes shouldClearOutputBuffer. Subclasses extend it,
    // calling the base first.
    virtual void completeInitialisation();

private:
    OSStatus render(AudioUnitRenderActionFlags* flags, AUAudioFrameCount frameCount, AudioBufferList* outputData,
                    const AudioTimeStamp* timestamp, const AURenderEvent* events,
                    const AURenderPullInputBlock& pullInputBlock);
    void failAllocation(const char* reason);

    // Sized for the longest render; short renders leave most of it untouched and out of resident memory.
    ZeroedFloats inputBuffer_;
    ZeroedFloats ouputBuffer_;
    std::shared_ptr<AUAudioUnitBusArray> inputBusArray_;
    std::shared_ptr<AUAudioUnitBusArray> outputBusArray_;
    ProcessEventsBlock processEventsBlock_;
    bool shouldClearOutputBuffer_ = false;
    UInt32 allocatedChannels_ = 0;
    AUAudioFrameCount allocatedFrames_ = 0;
    mutable bool initialised_ = false;
};
