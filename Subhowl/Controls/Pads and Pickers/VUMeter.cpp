/*
 * Hands the stored level, not limited here, to the kit at the current bounds.
 */
#include "VUMeter.h"

#include "VUMeterStyleKit.h"

void VUMeter::draw(const CGRect&) {
    VUMeterStyleKit::drawVUMeter(CGRect(0, 0, bounds().width(), bounds().height()), ResizingBehavior::uniformFit,
                                 value_);
}
