#include "SXAmplitudeTrackerAudioUnit.h"

#include "SXSettings.h"

#include <cstring>

SXAmplitudeTrackerAudioUnit::SXAmplitudeTrackerAudioUnit(const AudioComponentDescription& description,
                                                         AudioComponentInstantiationOptions options)
    : SXEffectAudioUnit(description, options) {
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
    setUpInputBus(format);
    setParameterTree(AUParameterTree::createTree({}));
}

void SXAmplitudeTrackerAudioUnit::allocateRenderResources() {
    allocateKernelRenderResources(kernel_, [](auto&) {});
}

void SXAmplitudeTrackerAudioUnit::deallocateRenderResources() {
    deallocateKernelRenderResources(kernel_, [](auto& kernel) { kernel.destroyRMS(); });
}

AUInternalRenderBlock SXAmplitudeTrackerAudioUnit::internalRenderBlock() { return effectRenderBlock(kernel_); }

SXAmplitudeTrackerAudioUnit::~SXAmplitudeTrackerAudioUnit() {
    // Requests still queued hold what they were to hand over: applied here, they are freed with the kernel.
    if (renderResourcesAllocated()) kernel_.handOff().setRendering(false);
}
