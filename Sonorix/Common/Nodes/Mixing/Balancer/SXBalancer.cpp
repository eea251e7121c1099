/*
 * Makes the balancer node and wires its two inputs, the signal while the unit is instantiated and
 * the comparator afterwards; start and stop then pass to the unit.
 */
#include "SXBalancer.h"

#include "AudioComponentDescriptions.h"
#include "SXComponent.h"
#include "SXNodeUnitInstantiation.h"

AudioComponentDescription SXBalancer::ComponentDescription() {
    static const AudioComponentDescription description = AUDescription::mixer("blnc");
    return description;
}

std::shared_ptr<SXBalancer> SXBalancer::make(const std::shared_ptr<SXNode>& input,
                                             const std::shared_ptr<SXNode>& comparator) {
    registerComponent<SXBalancer>();
    auto node = std::make_shared<SXBalancer>();
    instantiateNodeUnit(node, &SXBalancer::internalAU_, input);
    // The comparator gains a destination at bus 1 and keeps the ones it has.
    if (node->internalAU_ && comparator) comparator->addConnectionPoint(node, 1);
    // Returned even when no unit could be made; internalAU_ is then null, the comparator is left
    // unconnected, and start and stop do nothing.
    return node;
}

void SXBalancer::start() {
    if (internalAU_) internalAU_->start();
}

void SXBalancer::stop() {
    if (internalAU_) internalAU_->stop();
}
