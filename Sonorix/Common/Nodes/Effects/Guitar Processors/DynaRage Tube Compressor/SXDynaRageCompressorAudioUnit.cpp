#include "SXDynaRageCompressorAudioUnit.h"

#include "AUParameterHelpers.h"
#include "SXSettings.h"

namespace {

using Kernel = SXDynaRageCompressorDSPKernel;

struct ParameterInfo {
    const char* identifier;
    const char* name;
    AudioUnitParameterUnit unit;
};

constexpr ParameterInfo kParameterInfo[Kernel::kParameterCount] = {
    {"ratio", "Ratio to compress with, a value > 1 will compress", kAudioUnitParameterUnit_Hertz},
    {"threshold", "Threshold (in dB) 0 = max", kAudioUnitParameterUnit_Generic},
    {"attackDuration", "Attack duration", kAudioUnitParameterUnit_Seconds},
    {"releaseDuration", "Release duration", kAudioUnitParameterUnit_Seconds},
    {"rage", "Rage Amount", kAudioUnitParameterUnit_Generic},
};

}  // namespace

SXDynaRageCompressorAudioUnit::SXDynaRageCompressorAudioUnit(const AudioComponentDescription& description,
                                                             AudioComponentInstantiationOptions options)
    : SXEffectAudioUnit(description, options) {}

void SXDynaRageCompressorAudioUnit::createParameters() {
    setRampDuration(SXSettings::rampDuration());
    const auto format =
        AVAudioFormat::standardFormat(SXSettings::sampleRate(), SXSettings::channelCount()).value_or(AVAudioFormat());
    setDefaultFormat(format);
    kernel_.init(int32_t(format.channelCount()), format.sampleRate());
    setUpInputBus(format);

    std::vector<std::shared_ptr<AUParameter>> parameters;
    for (int a = 0; a < Kernel::kParameterCount; ++a) {
        const auto& info = kParameterInfo[a];
        const auto& range = Kernel::kParameterRanges[std::size_t(a)];
        const float initial = Kernel::kDefaults[std::size_t(a)];
        auto parameter = parameterWithIdentifier(info.identifier, info.name, AUParameterAddress(a), range.min,
                                                 range.max, info.unit, 0);
        parameter->setValue(initial);
        kernel_.setParameter(AUParameterAddress(a), initial);
        parameters.push_back(parameter);
    }
    auto tree = treeWithChildren(parameters);
    setParameterTree(tree);
    tree->setImplementorValueObserver(
        [this](AUParameter* parameter, AUValue value) { kernel_.setParameter(parameter->address(), value); });
    tree->setImplementorValueProvider(
        [this](AUParameter* parameter) -> AUValue { return kernel_.getParameter(parameter->address()); });
}

void SXDynaRageCompressorAudioUnit::setShouldBypassEffect(bool bypass) {
    if (bypass)
        stop();
    else
        start();
}

void SXDynaRageCompressorAudioUnit::allocateRenderResources() {
    const RenderResourcesChange change(*this);
    if (renderResourcesAllocated()) return;
    SXAudioUnit::allocateRenderResources();
    allocateInputBus();
    const AVAudioFormat format = outputBus()->format();
    kernel_.init(int32_t(format.channelCount()), format.sampleRate());
    kernel_.reset();
    kernel_.handOff().setRendering(true);
}

void SXDynaRageCompressorAudioUnit::deallocateRenderResources() {
    const RenderResourcesChange change(*this);
    if (renderResourcesAllocated()) kernel_.handOff().setRendering(false);
    SXAudioUnit::deallocateRenderResources();
    deallocateInputBus();
}

AUInternalRenderBlock SXDynaRageCompressorAudioUnit::internalRenderBlock() { return effectRenderBlock(kernel_); }

SXDynaRageCompressorAudioUnit::~SXDynaRageCompressorAudioUnit() {
    if (renderResourcesAllocated()) kernel_.handOff().setRendering(false);
}
