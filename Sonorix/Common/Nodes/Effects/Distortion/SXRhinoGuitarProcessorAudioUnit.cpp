#include "SXRhinoGuitarProcessorAudioUnit.h"

#include "AUParameterHelpers.h"
#include "OSStatusError.h"
#include "SXSettings.h"

namespace {

using Kernel = SXRhinoGuitarProcessorDSPKernel;

struct ParameterInfo {
    const char* identifier;
    const char* name;
    AudioUnitParameterUnit unit;
};

constexpr ParameterInfo kParameterInfo[Kernel::kParameterCount] = {
    {"preGain", "Pregain", kAudioUnitParameterUnit_Generic},
    {"postGain", "Postgain", kAudioUnitParameterUnit_LinearGain},
    {"lowGain", "Low frequencies.", kAudioUnitParameterUnit_Generic},
    {"midGain", "Mid frequencies.", kAudioUnitParameterUnit_Generic},
    {"highGain", "High frequencies.", kAudioUnitParameterUnit_Generic},
    {"distortion", "Distortion Amount", kAudioUnitParameterUnit_Generic},
};

}  // namespace

SXRhinoGuitarProcessorAudioUnit::SXRhinoGuitarProcessorAudioUnit(const AudioComponentDescription& description,
                                                                 AudioComponentInstantiationOptions options)
    : SXAudioUnit(description, options) {}

void SXRhinoGuitarProcessorAudioUnit::createParameters() {
    setRampDuration(SXSettings::rampDuration());
    const auto format =
        AVAudioFormat::standardFormat(SXSettings::sampleRate(), SXSettings::channelCount()).value_or(AVAudioFormat());
    setDefaultFormat(format);
    kernel_.init(int32_t(format.channelCount()), format.sampleRate());
    inputBus_.setUp(format, 8);
    setInputBusArray(AUAudioUnitBusArray::make(
        this, AUAudioUnitBusType::input,
        inputBus_.bus ? std::vector<std::shared_ptr<AUAudioUnitBus>>{inputBus_.bus}
                      : std::vector<std::shared_ptr<AUAudioUnitBus>>{}));

    std::vector<std::shared_ptr<AUParameter>> parameters;
    for (int a = 0; a < Kernel::kParameterCount; ++a) {
        const auto& info = kParameterInfo[a];
        const auto& range = Kernel::kRanges[std::size_t(a)];
        auto parameter = parameterWithIdentifier(info.identifier, info.name, AUParameterAddress(a), range.min,
                                                 range.max, info.unit, 0);
        parameter->setValue(range.initial);
        kernel_.setParameter(AUParameterAddress(a), range.initial);
        parameters.push_back(parameter);
    }
    auto tree = treeWithChildren(parameters);
    setParameterTree(tree);
    tree->setImplementorValueObserver(
        [this](AUParameter* parameter, AUValue value) { kernel_.setParameter(parameter->address(), value); });
    tree->setImplementorValueProvider(
        [this](AUParameter* parameter) -> AUValue { return kernel_.getParameter(parameter->address()); });
}

void SXRhinoGuitarProcessorAudioUnit::setShouldBypassEffect(bool bypass) {
    if (bypass)
        stop();
    else
        start();
}

void SXRhinoGuitarProcessorAudioUnit::allocateRenderResources() {
    const RenderResourcesChange change(*this);
    if (renderResourcesAllocated()) return;  // the kernel keeps its filters and ramps
    SXAudioUnit::allocateRenderResources();
    const AVAudioFormat format = outputBus()->format();
    const bool matches = inputBus_.bus && inputBus_.bus->format().channelCount() == format.channelCount();
    if (!matches) {
        AUAudioUnit::deallocateRenderResources();
        throw OSStatusError(kAudioUnitErr_FailedInitialization, "output and input channel counts differ");
    }
    inputBus_.allocate(maximumFramesToRender());
    kernel_.init(int32_t(format.channelCount()), format.sampleRate());
    kernel_.reset();
    kernel_.handOff().setRendering(true);
}

void SXRhinoGuitarProcessorAudioUnit::deallocateRenderResources() {
    const RenderResourcesChange change(*this);
    if (renderResourcesAllocated()) kernel_.handOff().setRendering(false);
    SXAudioUnit::deallocateRenderResources();
    inputBus_.deallocate();
}

AUInternalRenderBlock SXRhinoGuitarProcessorAudioUnit::internalRenderBlock() {
    return [this](AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                  AUAudioFrameCount frameCount, int64_t, AudioBufferList* outputData, const AURenderEvent* events,
                  const AURenderPullInputBlock& pullInputBlock) -> OSStatus {
        const OSStatus status = inputBus_.pullInputBuffers(actionFlags, timestamp, frameCount, 0, pullInputBlock);
        if (status != noErr) return status;
        AudioBufferList* inputData = inputBus_.mutableAudioBufferList;
        // Where the host gave no memory, the output is the input's buffer: processed in place.
        for (UInt32 i = 0; i < outputData->mNumberBuffers && i < inputData->mNumberBuffers; ++i)
            if (!outputData->mBuffers[i].mData) {
                outputData->mBuffers[i].mData = inputData->mBuffers[i].mData;
                outputData->mBuffers[i].mDataByteSize = inputData->mBuffers[i].mDataByteSize;
            }
        kernel_.setBuffers(inputData, outputData);
        kernel_.processWithEvents(timestamp, frameCount, events);
        return noErr;
    };
}

SXRhinoGuitarProcessorAudioUnit::~SXRhinoGuitarProcessorAudioUnit() {
    // Requests still queued hold what they were to hand over: applied here, they are freed with the kernel.
    if (renderResourcesAllocated()) kernel_.handOff().setRendering(false);
}
