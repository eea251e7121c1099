#include "SXFrequencyTrackerAudioUnit.h"

#include "SXSettings.h"

SXFrequencyTrackerAudioUnit::SXFrequencyTrackerAudioUnit(const AudioComponentDescription& description,
                                                         AudioComponentInstantiationOptions options)
    : SXEffectAudioUnit(description, options) {
    ensureInitialised();
}

SXFrequencyTrackerAudioUnit::~SXFrequencyTrackerAudioUnit() {
    if (renderResourcesAllocated()) kernel_.handOff().setRendering(false);
}

void SXFrequencyTrackerAudioUnit::createParameters() {
    setRampDuration(SXSettings::rampDuration());
    const auto format = AVAudioFormat::standardFormat(SXSettings::sampleRate(), SXSettings::channelCount())
                            .value_or(AVAudioFormat());
    setDefaultFormat(format);
    kernel_.init(int32_t(format.channelCount()), format.sampleRate());
    setUpInputBus(format);
    setParameterTree(AUParameterTree::createTree({}));
}

void SXFrequencyTrackerAudioUnit::allocateRenderResources() {
    allocateKernelRenderResources(kernel_, [](auto&) {});
}

void SXFrequencyTrackerAudioUnit::deallocateRenderResources() {
    deallocateKernelRenderResources(kernel_, [](auto& kernel) { kernel.destroyTracker(); });
}
