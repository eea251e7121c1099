#include "SXTesterAudioUnit.h"

#include "SXSettings.h"

SXTesterAudioUnit::SXTesterAudioUnit(const AudioComponentDescription& description,
                                     AudioComponentInstantiationOptions options)
    : SXEffectAudioUnit(description, options) {
    ensureInitialised();
}

SXTesterAudioUnit::~SXTesterAudioUnit() {
    if (renderResourcesAllocated()) kernel_.handOff().setRendering(false);
}

void SXTesterAudioUnit::createParameters() {
    setRampDuration(SXSettings::rampDuration());
    const auto format = AVAudioFormat::standardFormat(SXSettings::sampleRate(), SXSettings::channelCount())
                            .value_or(AVAudioFormat());
    setDefaultFormat(format);
    kernel_.init(int32_t(format.channelCount()), format.sampleRate());
    setUpInputBus(format);
    setParameterTree(AUParameterTree::createTree({}));
}

void SXTesterAudioUnit::allocateRenderResources() {
    allocateKernelRenderResources(kernel_, [](auto&) {});
}

void SXTesterAudioUnit::deallocateRenderResources() {
    deallocateKernelRenderResources(kernel_, [](auto& kernel) { kernel.destroyRecording(); });
}
