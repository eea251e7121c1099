#include "SXAmplitudeTrackerAudioUnit.h"

#include "OSStatusError.h"
#include "SXSettings.h"

SXAmplitudeTrackerAudioUnit::SXAmplitudeTrackerAudioUnit(const AudioComponentDescription& description,
                                                         AudioComponentInstantiationOptions options)
    : SXAudioUnit(description, options) {
    ensureInitialised();
}

void SXAmplitudeTrackerAudioUnit::setShouldBypassEffect(bool bypass) {
    SXAudioUnit::setShouldBypassEffect(bypass);
    if (bypass)
        stop();
    else
        start();
}

void SXAmplitudeTrackerAudioUnit::createParameters() {
    setRampDuration(SXSettings::rampDuration());
    auto format = AVAudioFormat::standardFormat(SXSettings::sampleRate(), SXSettings::channelCount())
                      .value_or(AVAudioFormat());
    setDefaultFormat(format);
    kernel_.init(int32_t(format.channelCount()), format.sampleRate());
    inputBus_.setUp(format, 8);
    setInputBusArray(AUAudioUnitBusArray::make(
        this, AUAudioUnitBusType::input,
        inputBus_.bus ? std::vector<std::shared_ptr<AUAudioUnitBus>>{inputBus_.bus}
                      : std::vector<std::shared_ptr<AUAudioUnitBus>>{}));
    setParameterTree(AUParameterTree::createTree({}));
}

void SXAmplitudeTrackerAudioUnit::allocateRenderResources() {
    const RenderResourcesChange change(*this);
    if (renderResourcesAllocated()) return;
    SXAudioUnit::allocateRenderResources();
    auto output = outputBus();
    if (!output || !inputBus_.bus || output->format().channelCount() != inputBus_.bus->format().channelCount()) {
        setRenderResourcesAllocated(false);
        throw OSStatusError(kAudioUnitErr_FailedInitialization);
    }
    inputBus_.allocate(maximumFramesToRender());
    kernel_.init(int32_t(output->format().channelCount()), output->format().sampleRate());
    kernel_.handOff().setRendering(true);
}

void SXAmplitudeTrackerAudioUnit::deallocateRenderResources() {
    const RenderResourcesChange change(*this);
    if (renderResourcesAllocated()) kernel_.handOff().setRendering(false);
    SXAudioUnit::deallocateRenderResources();
    kernel_.destroyRMS();
    inputBus_.deallocate();
}

AUInternalRenderBlock SXAmplitudeTrackerAudioUnit::internalRenderBlock() {
    return [this](AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                  AUAudioFrameCount frameCount, int64_t, AudioBufferList* outputData,
                  const AURenderEvent* realtimeEventListHead, const AURenderPullInputBlock& pullInputBlock) -> OSStatus {
        OSStatus status = inputBus_.pullInputBuffers(actionFlags, timestamp, frameCount, 0, pullInputBlock);
        if (status != noErr) return status;
        AudioBufferList* inputData = inputBus_.mutableAudioBufferList;
        // Output buffers without memory render in place, in the input's buffers.
        if (outputData->mNumberBuffers > 0 && outputData->mBuffers[0].mData == nullptr)
            for (UInt32 i = 0; i < outputData->mNumberBuffers && i < inputData->mNumberBuffers; ++i)
                outputData->mBuffers[i].mData = inputData->mBuffers[i].mData;
        kernel_.setBuffers(inputData, outputData);
        kernel_.processWithEvents(timestamp, frameCount, realtimeEventListHead);
        return noErr;
    };
}

SXAmplitudeTrackerAudioUnit::~SXAmplitudeTrackerAudioUnit() {
    // Requests still queued hold what they were to hand over: applied here, they are freed with the kernel.
    if (renderResourcesAllocated()) kernel_.handOff().setRendering(false);
}
