#include "SXRhinoGuitarProcessorAudioUnit.h"

#include "AUParameterHelpers.h"
#include "SXSettings.h"
#include "SilentBuffers.h"

#include <cstring>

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
    : SXEffectAudioUnit(description, options) {}

void SXRhinoGuitarProcessorAudioUnit::createParameters() {
    setRampDuration(SXSettings::rampDuration());
    const auto format =
        AVAudioFormat::standardFormat(SXSettings::sampleRate(), SXSettings::channelCount()).value_or(AVAudioFormat());
    setDefaultFormat(format);
    kernel_.init(int32_t(format.channelCount()), format.sampleRate());
    setUpInputBus(format);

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
    allocateInputBus();
    const AVAudioFormat format = outputBus()->format();
    kernel_.init(int32_t(format.channelCount()), format.sampleRate());
    kernel_.reset();
    kernel_.handOff().setRendering(true);
}

void SXRhinoGuitarProcessorAudioUnit::deallocateRenderResources() {
    const RenderResourcesChange change(*this);
    if (renderResourcesAllocated()) kernel_.handOff().setRendering(false);
    SXAudioUnit::deallocateRenderResources();
    deallocateInputBus();
}

AUInternalRenderBlock SXRhinoGuitarProcessorAudioUnit::internalRenderBlock() { return effectRenderBlock(kernel_); }

SXRhinoGuitarProcessorAudioUnit::~SXRhinoGuitarProcessorAudioUnit() {
    // Requests still queued hold what they were to hand over: applied here, they are freed with the kernel.
    if (renderResourcesAllocated()) kernel_.handOff().setRendering(false);
}
