/*
 * Joins the operation kernel to the audio unit interface: control calls go straight to the kernel,
 * and the render block reads from it through the output bus buffer. The kernel is initialised
 * twice, first with the default format and then with the output bus's format when render resources
 * are allocated.
 */
#include "SXOperationGeneratorAudioUnit.h"

#include "GeneratorRenderBlock.h"
#include "OSStatusError.h"
#include "SXLog.h"
#include "SXSettings.h"

SXOperationGeneratorAudioUnit::SXOperationGeneratorAudioUnit(const AudioComponentDescription& description,
                                                             AudioComponentInstantiationOptions options)
    : SXAudioUnit(description, options) {
    followRendering(kernel_.handOff());
    ensureInitialised();
}

SXOperationGeneratorAudioUnit::~SXOperationGeneratorAudioUnit() {
    // The kernel member is destroyed before the base destructor runs, so its hand-off must be told
    // here, while it still exists.
    if (renderResourcesAllocated()) kernel_.handOff().setRendering(false);
}

bool SXOperationGeneratorAudioUnit::setSporth(const std::string& text) {
    kernel_.setSporthCode(text);
    return kernel_.recompile();
}

std::vector<double> SXOperationGeneratorAudioUnit::parameters() const {
    const auto values = kernel_.parameters();
    return {values.begin(), values.end()};
}

void SXOperationGeneratorAudioUnit::addCustomUgen(const std::shared_ptr<SXCustomUgen>& ugen) {
    // The shared pointer in the info keeps the ugen alive for the kernel; a null one is skipped.
    if (ugen) kernel_.addCustomUgen(SXCustomUgenInfo{ugen->name(), customUgenFunction, ugen});
}

void SXOperationGeneratorAudioUnit::setCustomUgens(const std::vector<std::shared_ptr<SXCustomUgen>>& ugens) {
    // Clearing first makes this a replacement; without it the earlier ugens would stay registered.
    kernel_.setCustomUgens({});
    for (const auto& ugen : ugens) addCustomUgen(ugen);
}

void SXOperationGeneratorAudioUnit::trigger(int index) {
    if (!kernel_.trigger(index)) SXLog("No register to trigger at index", index);
}

void SXOperationGeneratorAudioUnit::createParameters() {
    setRampDuration(SXSettings::rampDuration());
    auto format = AVAudioFormat::standardFormat(SXSettings::sampleRate(), SXSettings::channelCount())
                      .value_or(AVAudioFormat());
    setDefaultFormat(format);
    // This uses the settings' rate and channel count; allocation repeats it, as the bus format may
    // differ by then.
    kernel_.init(int32_t(format.channelCount()), format.sampleRate());
    outputBusBuffer_.setUp(format, 2);
    auto tree = AUParameterTree::createTree({});
    tree->setImplementorValueObserver([](AUParameter*, AUValue) {});
    tree->setImplementorValueProvider([](AUParameter*) { return AUValue(0); });
    setParameterTree(tree);
}

void SXOperationGeneratorAudioUnit::allocateRenderResources() {
    const RenderResourcesChange change(*this);
    // A repeated call leaves the buffer and kernel as they are.
    if (renderResourcesAllocated()) return;
    SXAudioUnit::allocateRenderResources();
    outputBusBuffer_.allocate(maximumFramesToRender());
    const AVAudioFormat format = outputBus()->format();
    kernel_.init(int32_t(format.channelCount()), format.sampleRate());
    if (kernel_.refusesFormat()) {
        // The refusal is known only after the kernel's init, when the buffer and base resources
        // are already allocated, so they are released before the throw.
        deallocateRenderResources();
        throw OSStatusError(kAudioUnitErr_FailedInitialization, SXOperationKernel::kFormatRefusedText);
    }
}

void SXOperationGeneratorAudioUnit::deallocateRenderResources() {
    const RenderResourcesChange change(*this);
    outputBusBuffer_.deallocate();
    SXAudioUnit::deallocateRenderResources();
}

AUInternalRenderBlock SXOperationGeneratorAudioUnit::internalRenderBlock() {
    return generatorRenderBlock(outputBusBuffer_, kernel_);
}
