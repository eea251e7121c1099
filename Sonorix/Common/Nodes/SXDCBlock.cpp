#include "SXDCBlock.h"

#include "AudioComponentDescriptions.h"
#include "SXAudioUnitInstantiation.h"
#include "SXComponent.h"
#include "SXLog.h"

AudioComponentDescription SXDCBlock::ComponentDescription() { return AUDescription::effect("dcbk"); }

void SXDCBlock::registerUnit() { registerComponent<SXDCBlock>(); }

std::shared_ptr<SXDCBlock> SXDCBlock::make(const std::shared_ptr<SXNode>& input) {
    registerUnit();
    auto node = std::make_shared<SXDCBlock>();
    std::weak_ptr<SXDCBlock> weakNode = node;
    SXAudioUnitInstantiation::instantiate(ComponentDescription(), [weakNode, input](std::shared_ptr<AVAudioUnit> unit) {
        auto self = weakNode.lock();
        if (!self) {
            SXLog("Error: self is nil");
            return;
        }
        self->setAvAudioUnit(unit);
        self->setAvAudioNode(unit);
        self->internalAU_ = std::dynamic_pointer_cast<SXDCBlockAudioUnit>(unit->auAudioUnit());
        if (input) input->connect(self->nextInput());
    });
    return node;
}

void SXDCBlock::start() {
    if (internalAU_) internalAU_->start();
}

void SXDCBlock::stop() {
    if (internalAU_) internalAU_->stop();
}
