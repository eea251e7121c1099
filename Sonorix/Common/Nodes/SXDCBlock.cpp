/*
 * Wraps the DC blocking unit as a node: make registers the component and creates the node before
 * the unit is instantiated into internalAU_. While that pointer is null, isStarted gives false and
 * start and stop do nothing.
 */
#include "SXDCBlock.h"

#include "AudioComponentDescriptions.h"
#include "SXComponent.h"
#include "SXLog.h"
#include "SXNodeUnitInstantiation.h"

AudioComponentDescription SXDCBlock::ComponentDescription() { return AUDescription::effect("dcbk"); }

SXDCBlock::SXDCBlock() {
    publishReadOnly("isStarted", [this] { return NSNumber(isStarted()); });
}

void SXDCBlock::registerUnit() { registerComponent<SXDCBlock>(); }

std::shared_ptr<SXDCBlock> SXDCBlock::make(const std::shared_ptr<SXNode>& input) {
    registerUnit();
    auto node = std::make_shared<SXDCBlock>();
    instantiateNodeUnit(node, &SXDCBlock::internalAU_, input);
    return node;
}

void SXDCBlock::start() {
    if (!internalAU_ || isStarted()) return;
    internalAU_->start();
    // Sent after the unit's own call, so an observer reading the key sees the new state.
    didChangeValue("isStarted");
}

void SXDCBlock::stop() {
    if (!internalAU_ || !isStarted()) return;
    internalAU_->stop();
    didChangeValue("isStarted");
}
