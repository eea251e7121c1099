/*
 * Runs a unit's render cycle: it checks the host's request, pulls input into its own memory, lays
 * out one output buffer per channel and calls the processing block, or just zeroes the output when
 * the subclass lets silence be skipped. Allocation fixes the channel count, the frame limit and
 * the processing block that renders depend on; deallocation clears them, and renders are then
 * refused. The busses are made on first use, and allocation compares their formats before it sizes
 * any memory. A second path carries silent cycles to a subclass hook, using the same buffers but
 * no host list.
 */
#include "BufferedAudioUnit.h"

#include "OSStatusError.h"
#include "SXLog.h"
#include "SXSettings.h"
#include "SXTypeName.h"
#include "SilentBuffers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <typeinfo>

namespace {

// A list of up to N buffers on the stack whose entries are left unset: a render fills the ones it uses, so that
// a cycle does not clear a few hundred bytes of entries it never reads.
template <UInt32 N>
struct UnfilledBufferList {
    // Raw bytes aligned for the list, so declaring one writes nothing; whoever uses it must set
    // mNumberBuffers and the entries it counts before passing it on.
    alignas(AudioBufferList) std::byte bytes[AudioBufferList::sizeInBytes(N)];
    AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(bytes); }
};

}  // namespace

BufferedAudioUnit::BufferedAudioUnit(const AudioComponentDescription& componentDescription,
                                     AudioComponentInstantiationOptions options,
                                     std::size_t scheduledEventCapacity)
    : AUAudioUnit(componentDescription, options, scheduledEventCapacity) {}

BufferedAudioUnit::~BufferedAudioUnit() = default;

void BufferedAudioUnit::ensureInitialised() const {
    if (initialised_) return;
    initialised_ = true;  // first, so that a hook that uses the unit does not come back here
    const_cast<BufferedAudioUnit*>(this)->completeInitialisation();
}

void BufferedAudioUnit::completeInitialisation() {
    const AVAudioFormat format = SXSettings::audioFormat();
    auto makeBus = [&]() -> std::shared_ptr<AUAudioUnitBus> {
        try {
            return AUAudioUnitBus::make(format);
        } catch (const std::exception& error) {
            // A bus that cannot be made is left out; the log says why.
            SXLogTo(SXSettings::general(), OSLogType::error, "Could not make a bus for", format.description() + ":",
                    error.what());
            return nullptr;
        }
    };
    std::vector<std::shared_ptr<AUAudioUnitBus>> outputs, inputs;
    if (auto bus = makeBus()) outputs.push_back(bus);
    if (shouldAllocateInputBus()) {
        if (auto bus = makeBus()) inputs.push_back(bus);
        // The array is made even when its bus could not be. Allocation then tells an empty array
        // (a failed bus, refused) from a null one (a unit that declines input, accepted).
        inputBusArray_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::input, inputs);
    }
    outputBusArray_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::output, outputs);
    // Taken once and kept, so a render reads a plain flag and a later change in the subclass's
    // answer has no effect.
    shouldClearOutputBuffer_ = shouldClearOutputBuffer();
}

std::shared_ptr<AUAudioUnitBusArray> BufferedAudioUnit::inputBusses() {
    ensureInitialised();
    return inputBusArray_ ? inputBusArray_ : AUAudioUnit::inputBusses();
}

std::shared_ptr<AUAudioUnitBusArray> BufferedAudioUnit::outputBusses() {
    ensureInitialised();
    return outputBusArray_;
}

// Does not return, so the checks in allocateRenderResources can build on the ones before them. It
// calls the base class's deallocation directly, because this class's own buffers are not yet made
// when a check fails.
void BufferedAudioUnit::failAllocation(const char* reason) {
    std::fprintf(stderr, "%s %s\n", SXTypeName(typeid(*this)).c_str(), reason);
    AUAudioUnit::deallocateRenderResources();
    throw OSStatusError(kAudioUnitErr_FormatNotSupported, reason);
}

void BufferedAudioUnit::allocateRenderResources() {
    const RenderResourcesChange change(*this);
    ensureInitialised();
    if (renderResourcesAllocated()) return;  // the buffers held stay; nothing leaks
    AUAudioUnit::allocateRenderResources();

    if (outputBusArray_->count() == 0) failAllocation("has no output format");
    const AVAudioFormat outputFormat = (*outputBusArray_)[0]->format();
    const bool hasInput = inputBusArray_ && inputBusArray_->count() > 0;
    if ((inputBusArray_ && !hasInput) || (hasInput && (*inputBusArray_)[0]->format() != outputFormat))
        failAllocation("input format must match output format");
    if (outputFormat.channelCount() > kMaxChannelCount) failAllocation("has more channels than it can render");

    allocatedChannels_ = outputFormat.channelCount();
    allocatedFrames_ = maximumFramesToRender();
    // The cast makes the product a size_t rather than a 32-bit value. Two channels of 512 frames
    // need 1024 floats.
    const std::size_t samples = std::size_t(allocatedChannels_) * allocatedFrames_;
    if (hasInput) inputBuffer_ = ZeroedFloats(samples);
    // A unit that processes in place and has input needs no second buffer, since renders then use
    // the input's memory as their own. A generator gets this buffer whatever canProcessInPlace
    // says.
    if (!canProcessInPlace() || !hasInput) ouputBuffer_ = ZeroedFloats(samples);
    // Set after the buffers, since render takes a non-null block as the sign that memory is ready.
    processEventsBlock_ = processEventsBlock(outputFormat);
}

void BufferedAudioUnit::deallocateRenderResources() {
    const RenderResourcesChange change(*this);
    inputBuffer_ = ZeroedFloats();
    ouputBuffer_ = ZeroedFloats();
    // Without the block, render answers kAudioUnitErr_Uninitialized and kernelCanRest says no.
    processEventsBlock_ = nullptr;
    allocatedChannels_ = 0;
    allocatedFrames_ = 0;
    AUAudioUnit::deallocateRenderResources();
}

BufferedAudioUnit::ProcessEventsBlock BufferedAudioUnit::processEventsBlock(const AVAudioFormat&) {
    return [](AudioBufferList* in, AudioBufferList* out, const AudioTimeStamp*, AUAudioFrameCount,
              const AURenderEvent*) {
        for (UInt32 i = 0; i < out->mNumberBuffers; ++i) {
            AudioBuffer& dst = out->mBuffers[i];
            if (in && i < in->mNumberBuffers)
                std::memcpy(dst.mData, in->mBuffers[i].mData, std::min(in->mBuffers[i].mDataByteSize, dst.mDataByteSize));
            else
                std::memset(dst.mData, 0, dst.mDataByteSize);
        }
    };
}

AUInternalRenderBlock BufferedAudioUnit::internalRenderBlock() {
    // Captures the bare this pointer, so the block must not outlive the unit. The processing block
    // is looked up on each call, so a render block fetched before allocation works after it.
    return [this](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
                  int64_t, AudioBufferList* outputData, const AURenderEvent* events,
                  const AURenderPullInputBlock& pullInputBlock) {
        return render(flags, frameCount, outputData, timestamp, events, pullInputBlock);
    };
}

// Each refusal comes before the input is pulled, so a refused call consumes nothing upstream.
OSStatus BufferedAudioUnit::render(AudioUnitRenderActionFlags* flags, AUAudioFrameCount frameCount,
                                   AudioBufferList* outputData, const AudioTimeStamp* timestamp,
                                   const AURenderEvent* events, const AURenderPullInputBlock& pullInputBlock) {
    if (!processEventsBlock_) return kAudioUnitErr_Uninitialized;
    if (!outputData || outputData->mNumberBuffers > kMaxChannelCount) return kAudio_ParamError;
    if (frameCount > allocatedFrames_) return kAudioUnitErr_TooManyFramesToProcess;
    const UInt32 channels = allocatedChannels_;
    const UInt32 bytes = frameCount * UInt32(sizeof(float));
    if (outputData->mNumberBuffers > channels) return kAudio_ParamError;
    // Null memory passes, because the unit's own stands in for it below. Memory the host did give
    // must hold the whole call: 512 frames need 2048 bytes.
    for (UInt32 i = 0; i < outputData->mNumberBuffers; ++i)
        if (outputData->mBuffers[i].mData && outputData->mBuffers[i].mDataByteSize < bytes) return kAudio_ParamError;

    // The input: one buffer per channel, pulled into the unit's own memory.
    UnfilledBufferList<kMaxChannelCount> inputStorage;
    AudioBufferList* inputList = nullptr;
    bool inputSilent = true;  // a generator hears silence
    if (inputBuffer_.data()) {
        if (!pullInputBlock) return kAudioUnitErr_NoConnection;
        inputList = inputStorage.list();
        inputList->mNumberBuffers = channels;
        // Channels are packed by this call's frame count, not the allocated one: at 256 frames
        // channel 1 starts at float 256, even with 512 allocated.
        for (UInt32 i = 0; i < channels; ++i)
            inputList->mBuffers[i] = AudioBuffer{1, bytes, inputBuffer_.data() + std::size_t(i) * frameCount};
        AudioUnitRenderActionFlags pullFlags = 0;
        const OSStatus status = pullInputBlock(&pullFlags, timestamp, frameCount, 0, inputList);
        if (status != noErr) return status;
        // Only the flag counts: zeros pulled without it are treated as sound.
        inputSilent = (pullFlags & kAudioUnitRenderAction_OutputIsSilence) != 0;
    }

    // The output: the host's buffers where it gave memory, the unit's own (the input's, processing in place)
    // where it did not, and for channels the host did not ask for.
    float* own = ouputBuffer_.data() ? ouputBuffer_.data() : inputBuffer_.data();
    UnfilledBufferList<kMaxChannelCount> outputStorage;
    AudioBufferList* outputList = outputStorage.list();
    outputList->mNumberBuffers = channels;
    for (UInt32 i = 0; i < channels; ++i) {
        // Same offset as in the input layout, so when processing in place each output channel lies
        // exactly on its input channel.
        AudioBuffer ownBuffer{1, bytes, own + std::size_t(i) * frameCount};
        if (i < outputData->mNumberBuffers) {
            AudioBuffer& hostBuffer = outputData->mBuffers[i];
            // Writes the unit's pointer into the host's own list, which is how the host finds the
            // samples; outputList is seen only by this unit.
            if (!hostBuffer.mData) hostBuffer = ownBuffer;
            // Carries this call's byte count, even where the host's buffer is larger, so that the
            // block stays within frameCount frames.
            outputList->mBuffers[i] = AudioBuffer{1, bytes, hostBuffer.mData};
        } else {
            outputList->mBuffers[i] = ownBuffer;
        }
    }
    // The subclass is asked last, and an event rules skipping out, since it has to reach the
    // processing block.
    const bool skipped = inputSilent && !events && skipsSilentInput(timestamp, frameCount);
    if (shouldClearOutputBuffer_ || skipped)
        for (UInt32 i = 0; i < channels; ++i) std::memset(outputList->mBuffers[i].mData, 0, bytes);

    if (!skipped) processEventsBlock_(inputList, outputList, timestamp, frameCount, events);
    // After a silent input, the mark needs one of three things: the call was skipped, the subclass
    // accepts an all +0 output, or the output is silent and the unit holds no sound. The flag is
    // only ever added, never cleared.
    if (flags && inputSilent &&
        (skipped || (marksZeroOutputSilent() && buffersArePositiveZero(outputList, frameCount)) ||
         (buffersAreSilent(outputList, frameCount) && restsInSilence())))
        *flags |= kAudioUnitRenderAction_OutputIsSilence;
    return noErr;
}

bool BufferedAudioUnit::kernelCanRest(AUAudioFrameCount frameCount) {
    return processEventsBlock_ && frameCount <= allocatedFrames_ && restsThroughSilence();
}

void BufferedAudioUnit::restKernelThrough(const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount) {
    if (!processEventsBlock_ || frameCount > allocatedFrames_ || !movesThroughSilence()) return;
    // The qualified name bypasses virtual dispatch, so this version runs even where a subclass
    // overrides restKernelOn.
    BufferedAudioUnit::restKernelOn(timestamp, frameCount);
}

void BufferedAudioUnit::restKernelOn(const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount) {
    const UInt32 channels = allocatedChannels_;
    const UInt32 bytes = frameCount * UInt32(sizeof(float));
    UnfilledBufferList<kMaxChannelCount> inputStorage;
    AudioBufferList* inputList = nullptr;
    if (inputBuffer_.data()) {
        inputList = inputStorage.list();
        inputList->mNumberBuffers = channels;
        // This memory may still hold samples from an earlier render, while the hook expects
        // silence. Two channels of 256 frames clear 2048 bytes, just the part laid out below.
        std::memset(inputBuffer_.data(), 0, std::size_t(channels) * bytes);
        for (UInt32 i = 0; i < channels; ++i)
            inputList->mBuffers[i] = AudioBuffer{1, bytes, inputBuffer_.data() + std::size_t(i) * frameCount};
    }
    // A separate output buffer keeps its old samples here, so a hook must not read them as
    // silence.
    float* own = ouputBuffer_.data() ? ouputBuffer_.data() : inputBuffer_.data();
    UnfilledBufferList<kMaxChannelCount> outputStorage;
    AudioBufferList* outputList = outputStorage.list();
    outputList->mNumberBuffers = channels;
    for (UInt32 i = 0; i < channels; ++i) outputList->mBuffers[i] = AudioBuffer{1, bytes, own + std::size_t(i) * frameCount};
    restThroughSilence(inputList, outputList, timestamp, frameCount);
}
