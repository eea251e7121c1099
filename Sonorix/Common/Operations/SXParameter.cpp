/*
 * Converts a parameter to an operation by freezing its current description as fixed text, written
 * twice for stereo.
 */
#include "SXParameter.h"

#include "SXOperation.h"
#include "SXStereoOperation.h"

std::shared_ptr<SXOperation> SXParameter::toMono() const { return SXOperation::make(description() + " "); }

std::shared_ptr<SXStereoOperation> SXParameter::toStereo() const {
    const std::string text = description();
    return SXStereoOperation::make(text + " " + text + " ");
}
