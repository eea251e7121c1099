#pragma once

// A framework node on the test generator, making a sine from phase 0: for graphs that render through the
// engine's device or manual rendering alike. Header-only.

#include "AVAudioUnit.h"
#include "SXComponent.h"
#include "SXNode.h"
#include "TestGainGeneratorUnit.h"

#include <memory>

inline std::shared_ptr<SXNode> makeTestSineSource(float level, float frequency) {
    registerComponent<TestGainGenerator>();
    std::shared_ptr<AVAudioUnit> unit;
    AVAudioUnit::instantiate(componentDescriptionOf<TestGainGenerator>(), 0,
                             [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { unit = u; });
    // Set at once: a change through the tree would glide there from the default.
    auto generator = std::dynamic_pointer_cast<TestGainGeneratorUnit>(unit->auAudioUnit());
    generator->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, level);
    generator->setParameterImmediatelyWithAddress(TestGainDSP::frequencyAddress, frequency);
    return std::make_shared<SXNode>(unit, false);
}
