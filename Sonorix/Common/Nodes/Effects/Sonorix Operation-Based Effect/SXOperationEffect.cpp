#include "SXOperationEffect.h"

#include "AudioComponentDescriptions.h"
#include "SXComponent.h"
#include "SXLog.h"
#include "SXNodeUnitInstantiation.h"
#include "SXOperationPrograms.h"

AudioComponentDescription SXOperationEffect::ComponentDescription() { return AUDescription::effect("cstm"); }

SXOperationEffect::SXOperationEffect() {
    publish<bool>("isStarted", [this] { return isStarted(); }, [this](bool on) { on ? start() : stop(); });
}

std::shared_ptr<SXOperationEffect> SXOperationEffect::make(const std::shared_ptr<SXNode>& input,
                                                           const std::string& sporth,
                                                           std::vector<std::shared_ptr<SXCustomUgen>> customUgens) {
    registerComponent<SXOperationEffect>();
    auto node = std::make_shared<SXOperationEffect>();
    node->customUgens_ = std::move(customUgens);
    instantiateNodeUnit<SXOperationEffect, SXOperationEffectAudioUnit>(
        node, &SXOperationEffect::internalAU_, input,
        [ugens = node->customUgens_, sporth](SXOperationEffectAudioUnit& au) {
            for (const auto& ugen : ugens) au.addCustomUgen(ugen);
            au.setSporth(sporth);
        });
    return node;
}

std::shared_ptr<SXOperationEffect> SXOperationEffect::make(const std::shared_ptr<SXNode>& input, int channelCount,
                                                           const OperationsClosure& operations) {
    const auto made = operations ? operations(SXStereoOperation::input(), SXOperation::parameters())
                                 : std::vector<std::shared_ptr<SXOperation>>{};
    const auto sporth = SXOperationPrograms::forChannels(made, channelCount);
    if (!sporth) SXLog("Initialization failed.");
    return make(input, sporth.value_or(""));
}

std::shared_ptr<SXOperationEffect> SXOperationEffect::make(const std::shared_ptr<SXNode>& input,
                                                           const OperationClosure& operation) {
    const auto result = operation ? operation(SXStereoOperation::input(), SXOperation::parameters()) : nullptr;
    const auto sporth = SXOperationPrograms::forOperation(result);
    if (!sporth) SXLog("Initialization failed.");
    return make(input, sporth.value_or(""));
}

std::vector<double> SXOperationEffect::parameters() const {
    return internalAU_ ? internalAU_->parameters() : std::vector<double>{};
}

void SXOperationEffect::setParameters(const std::vector<double>& values) {
    if (internalAU_) internalAU_->setParameters(values);
}

void SXOperationEffect::start() {
    if (internalAU_) internalAU_->start();
    didChangeValue("isStarted");
}

void SXOperationEffect::stop() {
    if (internalAU_) internalAU_->stop();
    didChangeValue("isStarted");
}
