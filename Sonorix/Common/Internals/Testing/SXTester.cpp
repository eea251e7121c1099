/*
 * Builds the tester node with its audio unit and forwards start and stop to that unit.
 */
#include "SXTester.h"

#include "AudioComponentDescriptions.h"
#include "SXComponent.h"
#include "SXLog.h"
#include "SXNodeUnitInstantiation.h"

#include <limits>

AudioComponentDescription SXTester::ComponentDescription() {
    static const AudioComponentDescription description = AUDescription::effect("tstr");
    return description;
}

std::shared_ptr<SXTester> SXTester::make(const std::shared_ptr<SXNode>& input, int64_t samples) {
    registerComponent<SXTester>();
    auto node = std::make_shared<SXTester>(samples);
    instantiateNodeUnit<SXTester, SXTesterAudioUnit>(node, &SXTester::internalAU_, input, [samples](SXTesterAudioUnit& au) {
        // The unit takes a 32-bit count, so the range is tested before the cast: 2147483648 would
        // not fit an int32_t.
        const bool fits = samples >= 0 && samples <= std::numeric_limits<int32_t>::max();
        if (!fits || !au.setSamples(int32_t(samples))) SXLog("Sample count refused:", samples);
    });
    return node;
}

void SXTester::start() {
    // Without a unit, start and stop do nothing.
    if (internalAU_) internalAU_->start();
}

void SXTester::stop() {
    if (internalAU_) internalAU_->stop();
}
