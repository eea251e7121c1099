/*
 * Gives an effect unit its input bus and the block that renders it: input is pulled into the
 * unit's own buffer, then a kernel processes it into the host's output. The bus is made while
 * parameters are created and gets its memory at allocation, before the block can pull into it.
 * Silence is tracked through each call so that a resting kernel can be skipped.
 */
#include "SXEffectAudioUnit.h"

#include "OSStatusError.h"
#include "SXSettings.h"
#include "SilentBuffers.h"

#include <cstring>
#include <vector>

void SXEffectAudioUnit::setUpInputBus(const AVAudioFormat& format) {
    inputBus_.setUp(format, 8);
    setInputBusArray(AUAudioUnitBusArray::make(
        this, AUAudioUnitBusType::input,
        inputBus_.bus ? std::vector<std::shared_ptr<AUAudioUnitBus>>{inputBus_.bus}
                      : std::vector<std::shared_ptr<AUAudioUnitBus>>{}));
}

// Runs inside createParameters, so the default format set here is also the one the output bus is
// made in afterwards.
AVAudioFormat SXEffectAudioUnit::setUpFormatFromSettings() {
    setRampDuration(SXSettings::rampDuration());
    const auto format =
        AVAudioFormat::standardFormat(SXSettings::sampleRate(), SXSettings::channelCount()).value_or(AVAudioFormat());
    setDefaultFormat(format);
    setUpInputBus(format);
    return format;
}

void SXEffectAudioUnit::allocateInputBus() {
    const auto output = outputBus();
    if (!output || !inputBus_.bus || output->format().channelCount() != inputBus_.bus->format().channelCount()) {
        // Undoes the platform allocation already made before the throw. The qualified call passes
        // over a member's override, which would release kernel resources not prepared yet.
        AUAudioUnit::deallocateRenderResources();
        throw OSStatusError(kAudioUnitErr_FailedInitialization);
    }
    inputBus_.allocate(maximumFramesToRender());
}

AUInternalRenderBlock SXEffectAudioUnit::effectRenderBlock(DSPKernel& kernel, SXBuffered& buffers,
                                                           BufferedInputBus& inputBus) {
    // Captured by reference: the kernel, its buffers and the input bus must outlive the block.
    return [&kernel, &buffers, &inputBus](AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                                          AUAudioFrameCount frameCount, int64_t, AudioBufferList* outputData,
                                          const AURenderEvent* events,
                                          const AURenderPullInputBlock& pullInputBlock) -> OSStatus {
        // The pull has flags of its own, so silent input does not by itself mark the output
        // silent.
        AudioUnitRenderActionFlags pullFlags = 0;
        const OSStatus status = inputBus.pullInputBuffers(&pullFlags, timestamp, frameCount, 0, pullInputBlock);
        if (status != noErr) return status;
        AudioBufferList* inputData = inputBus.mutableAudioBufferList;
        // An output buffer the host gave no memory is the input's buffer: the kernel works in place there.
        for (UInt32 i = 0; i < outputData->mNumberBuffers && i < inputData->mNumberBuffers; ++i)
            if (!outputData->mBuffers[i].mData) {
                outputData->mBuffers[i].mData = inputData->mBuffers[i].mData;
                outputData->mBuffers[i].mDataByteSize = inputData->mBuffers[i].mDataByteSize;
            }
        // Silence into a kernel at rest comes out as silence: the work is skipped. Otherwise silence is passed on
        // only once the kernel has come to rest, its tails rung out.
        const bool inputSilent = (pullFlags & kAudioUnitRenderAction_OutputIsSilence) != 0;
        // Any event forces processing, even in silence, since the kernel would otherwise miss it.
        if (inputSilent && !events && kernel.skipsSilentInput(timestamp, frameCount)) {
            // The host's memory may hold old samples, so it is cleared, one float per frame: 512
            // frames take 2048 bytes.
            for (UInt32 i = 0; i < outputData->mNumberBuffers; ++i)
                if (outputData->mBuffers[i].mData) std::memset(outputData->mBuffers[i].mData, 0, frameCount * sizeof(float));
        } else {
            buffers.setBuffers(inputData, outputData);
            kernel.processWithEvents(timestamp, frameCount, events);
            // All three must hold before the output is flagged: a kernel at rest that still writes
            // a non-zero sample returns here unflagged. The scan of the samples comes last, so it
            // is made only when the first two hold.
            if (!inputSilent || !kernel.isAtRest() || !buffersAreSilent(outputData, frameCount)) return noErr;
        }
        if (actionFlags) *actionFlags |= kAudioUnitRenderAction_OutputIsSilence;
        return noErr;
    };
}
