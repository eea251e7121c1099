#include "SXOperationEffectAudioUnit.h"

#include "OSStatusError.h"

SXOperationEffectAudioUnit::SXOperationEffectAudioUnit(const AudioComponentDescription& description,
                                                       AudioComponentInstantiationOptions options)
    : SXEffectAudioUnit(description, options) {
    followRendering(kernel_.handOff());
    ensureInitialised();
}

SXOperationEffectAudioUnit::~SXOperationEffectAudioUnit() {
    if (renderResourcesAllocated()) kernel_.handOff().setRendering(false);
}

void SXOperationEffectAudioUnit::setSporth(const std::string& text) {
    kernel_.setSporthCode(text);
    if (renderResourcesAllocated()) kernel_.recompile();
}

std::vector<double> SXOperationEffectAudioUnit::parameters() const {
    const auto values = kernel_.parameters();
    return {values.begin(), values.end()};
}

void SXOperationEffectAudioUnit::addCustomUgen(const std::shared_ptr<SXCustomUgen>& ugen) {
    if (ugen) kernel_.addCustomUgen(SXCustomUgenInfo{ugen->name(), customUgenFunction, ugen});
}

void SXOperationEffectAudioUnit::createParameters() {
    setUpKernelFromSettings(kernel_);
    auto tree = AUParameterTree::createTree({});
    tree->setImplementorValueObserver([](AUParameter*, AUValue) {});
    tree->setImplementorValueProvider([](AUParameter*) { return AUValue(0); });
    setParameterTree(tree);
}

void SXOperationEffectAudioUnit::allocateRenderResources() {
    allocateKernelRenderResources(kernel_, [this](SXOperationEffectDSPKernel& kernel) {
        if (!kernel.refusesFormat()) return;
        deallocateRenderResources();
        throw OSStatusError(kAudioUnitErr_FailedInitialization, SXOperationKernel::kFormatRefusedText);
    });
}

void SXOperationEffectAudioUnit::deallocateRenderResources() {
    deallocateKernelRenderResources(kernel_, [](auto& kernel) { kernel.clean(); });
}

AUInternalRenderBlock SXOperationEffectAudioUnit::internalRenderBlock() { return effectRenderBlock(kernel_); }
