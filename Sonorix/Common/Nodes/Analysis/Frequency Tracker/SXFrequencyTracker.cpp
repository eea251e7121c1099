/*
 * Wraps the tracking unit as a node. make() registers the component, has the unit instantiated
 * into internalAU_ and then sets it up; readings, start and stop go straight to that unit. Each of
 * them checks the pointer first, so a node without a unit stays usable.
 */
#include "SXFrequencyTracker.h"

#include "AudioComponentDescriptions.h"
#include "SXComponent.h"
#include "SXLog.h"
#include "SXNodeUnitInstantiation.h"
#include "SXSettings.h"

#include <limits>

AudioComponentDescription SXFrequencyTracker::ComponentDescription() {
    static const AudioComponentDescription description = AUDescription::effect("ptrk");
    return description;
}

namespace {

// Tested before narrowing: 4294967316 cast to 32 bits would become 20 and pass as a valid peak
// count.
bool fitsUnsigned32(int64_t value) { return value >= 0 && value <= std::numeric_limits<uint32_t>::max(); }

}  // namespace

std::shared_ptr<SXFrequencyTracker> SXFrequencyTracker::make(const std::shared_ptr<SXNode>& input, int64_t hopSize,
                                                             int64_t peakCount) {
    registerComponent<SXFrequencyTracker>();
    auto node = std::make_shared<SXFrequencyTracker>();
    instantiateNodeUnit(node, &SXFrequencyTracker::internalAU_, input);
    auto& au = node->internalAU_;
    if (!au) return node;
    if (!fitsUnsigned32(peakCount) || !au->setPeakCount(uint32_t(peakCount)))
        SXLog("Peak count refused:", peakCount, "- the tracker keeps", au->kernel().peakCount());
    if (!fitsUnsigned32(hopSize) || !au->setHopSize(uint32_t(hopSize)))
        SXLog("Hop size refused:", hopSize, "- the tracker keeps", au->kernel().hopSize());
    return node;
}

double SXFrequencyTracker::frequency() const {
    // Interleaving two identical channels doubles the period in samples, so a 440 Hz tone is
    // tracked as 220 and multiplied by 2 here.
    return internalAU_ ? double(internalAU_->frequency()) * SXSettings::audioFormat().channelCount() : 0.0;
}

double SXFrequencyTracker::amplitude() const {
    // With two channels, a tracked amplitude of 0.6 is reported as 0.3.
    return internalAU_ ? double(internalAU_->amplitude()) / SXSettings::audioFormat().channelCount() : 0.0;
}

void SXFrequencyTracker::start() {
    if (internalAU_) internalAU_->start();
}

void SXFrequencyTracker::stop() {
    if (internalAU_) internalAU_->stop();
}
