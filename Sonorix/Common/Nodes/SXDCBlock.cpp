#include "SXDCBlock.h"

#include "AudioComponentDescriptions.h"
#include "SXComponent.h"
#include "SXLog.h"
#include "SXNodeUnitInstantiation.h"

AudioComponentDescription SXDCBlock::ComponentDescription() { return AUDescription::effect("dcbk"); }

void SXDCBlock::registerUnit() { registerComponent<SXDCBlock>(); }

std::shared_ptr<SXDCBlock> SXDCBlock::make(const std::shared_ptr<SXNode>& input) {
    registerUnit();
    auto node = std::make_shared<SXDCBlock>();
    instantiateNodeUnit(node, &SXDCBlock::internalAU_, input);
    return node;
}

void SXDCBlock::start() {
    if (internalAU_) internalAU_->start();
}

void SXDCBlock::stop() {
    if (internalAU_) internalAU_->stop();
}
