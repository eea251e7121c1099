#pragma once

// The level a filter chain passes a test generator's tone at, in dB against the generator's own quarter-scale
// level, once the filter has settled on the new frequency.

#include "OfflineChainRig.h"
#include "SXNode.h"
#include "SXSettings.h"
#include "SignalAnalysis.h"
#include "TestGainGeneratorUnit.h"

#include <memory>

inline double levelDB(OfflineChainRig& rig, const std::shared_ptr<SXNode>& source, double frequency) {
    auto generator = std::dynamic_pointer_cast<TestGainGeneratorUnit>(source->avAudioUnit()->auAudioUnit());
    generator->setParameterImmediatelyWithAddress(TestGainDSP::frequencyAddress, float(frequency));
    rig.render(8192);
    auto out = rig.render(8192);
    return SignalAnalysis::decibels(SignalAnalysis::toneAmplitude(out, frequency, SXSettings::sampleRate()) / 0.25);
}
