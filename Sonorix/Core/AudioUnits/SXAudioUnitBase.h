#pragma once

#include "BufferedAudioUnit.h"
#include "SXDSPBase.h"

#include <memory>

// The Audio Unit of nearly every framework node: owns a native kernel (SXDSPBase), wires its parameter tree
// to it and renders through the kernel's processWithEvents.
//
// A subclass overrides initDSPWithSampleRate to return its factory's kernel and, in its constructor body,
// builds its parameters (addresses 0 ... n − 1), assigns them with setParameterTree(treeWithChildren(...))
// and then sets each parameter's default value; node units also answer canProcessInPlace with true.
//
// Threads: the kernel renders with its requests queued from allocation to deallocation (see SXKernelHandOff)
// and applies them at once otherwise, but for a kernel whose resources were freed after it had them: its requests
// wait for its next allocation. The actions below that change what the kernel renders with (clear,
// triggers, looping, a constant) go through its hand-off; the table and waveform calls reach the kernel on the
// caller's thread, and a kernel that takes them while rendering swaps its objects in through its hand-off.
class SXAudioUnitBase : public BufferedAudioUnit {
public:
    SXAudioUnitBase(const AudioComponentDescription& componentDescription, AudioComponentInstantiationOptions options,
                    std::size_t scheduledEventCapacity = kHostScheduledEventCapacity);
    ~SXAudioUnitBase() override;

    // The kernel for this unit, made once when initialisation completes. Base: none.
    virtual SXDSPBase* initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount);
    SXDSPBase* kernel() const;
    SXDSPBase* dsp() const { return kernel(); }

    std::shared_ptr<AUParameterTree> parameterTree() const override;
    // Stores the tree and wires it to the kernel: value changes reach setParameter (not immediate), reads
    // ask getParameter, and values show with two decimals.
    void setParameterTree(std::shared_ptr<AUParameterTree> tree) override;

    float parameterWithAddress(AUParameterAddress address) const;
    void setParameterWithAddress(AUParameterAddress address, float value);
    void setParameterImmediatelyWithAddress(AUParameterAddress address, float value);

    void start();
    void stop();
    void clear();
    void initializeConstant(float value);
    bool isPlaying() const;
    bool isSetUp() const;
    void setupWaveform(int32_t size);
    void setWaveformValue(float value, uint32_t index);
    void setupAudioFileTable(float* data, uint32_t size);
    void setPartitionLength(int32_t length);
    void initConvolutionEngine();

    // Bypassed exactly when the kernel is not playing; bypassing stops it, un-bypassing starts it.
    bool shouldBypassEffect() const override;
    void setShouldBypassEffect(bool bypass) override;
    bool canProcessInPlace() const override { return false; }
    // The kernel's answers (see SXDSPBase).
    bool skipsSilentInput(const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount) override;
    bool restsInSilence() override;
    bool restsThroughSilence() override;
    bool movesThroughSilence() override { return dsp_ && dsp_->movesThroughSilence(); }
    void restThroughSilence(AudioBufferList* inBufferList, AudioBufferList* outBufferList,
                            const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount) override;

    // The base's reset, then the kernel's, in order with the kernel's other changes: at once while the unit does
    // not render, else at the start of its next cycle.
    void reset() override;
    // Then the kernel's init with the output format's channel count and rate, and its reset; then what was asked of
    // the kernel since its resources were freed.
    void allocateRenderResources() override;
    // The kernel's deinit first. Until the kernel is set up again its requests wait (see SXKernelHandOff::hold).
    void deallocateRenderResources() override;
    ProcessEventsBlock processEventsBlock(const AVAudioFormat& format) override;
    // Once the kernel has had its render resources, a message reaches it through its hand-off, in one order with the
    // changes made for the same frames: a note and the changes that follow it (a pedal, a note cut off before it
    // was heard) stay in the order they were made, also while the engine is stopped and both apply at once, and
    // while the resources are freed for a while (a rate follow's restart) and both wait for them.
    bool scheduleMIDIEvent(AUEventSampleTime time, uint8_t cable, int64_t length, const uint8_t* bytes) override;

protected:
    void completeInitialisation() override;

private:
    std::unique_ptr<SXDSPBase> dsp_;
};
