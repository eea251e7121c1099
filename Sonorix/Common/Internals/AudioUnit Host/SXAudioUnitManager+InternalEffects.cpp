#include "SXAudioUnitManager+InternalEffects.h"

#include "AVAudioEngine.h"
#include "SXAmplitudeEnvelope.h"
#include "SXAutoWah.h"
#include "SXBandPassButterworthFilter.h"
#include "SXBandRejectButterworthFilter.h"
#include "SXBitCrusher.h"
#include "SXBooster.h"
#include "SXChorus.h"
#include "SXChowningReverb.h"
#include "SXClipper.h"
#include "SXCombFilterReverb.h"
#include "SXCompressor.h"
#include "SXCostelloReverb.h"
#include "SXDCBlock.h"
#include "SXDecimator.h"
#include "SXDelay.h"
#include "SXDistortion.h"
#include "SXDynaRageCompressor.h"
#include "SXDynamicRangeCompressor.h"
#include "SXEqualizerFilter.h"
#include "SXFader.h"
#include "SXFlanger.h"
#include "SXFlatFrequencyResponseReverb.h"
#include "SXFormantFilter.h"
#include "SXHighPassButterworthFilter.h"
#include "SXHighPassFilter.h"
#include "SXHighShelfFilter.h"
#include "SXHighShelfParametricEqualizerFilter.h"
#include "SXKorgLowPassFilter.h"
#include "SXLowPassButterworthFilter.h"
#include "SXLowPassFilter.h"
#include "SXLowShelfFilter.h"
#include "SXLowShelfParametricEqualizerFilter.h"
#include "SXModalResonanceFilter.h"
#include "SXMoogLadder.h"
#include "SXPanner.h"
#include "SXPeakingParametricEqualizerFilter.h"
#include "SXPhaser.h"
#include "SXPitchShifter.h"
#include "SXResonantFilter.h"
#include "SXRhinoGuitarProcessor.h"
#include "SXRingModulator.h"
#include "SXRolandTB303Filter.h"
#include "SXStereoDelay.h"
#include "SXStringResonator.h"
#include "SXTable.h"
#include "SXTanhDistortion.h"
#include "SXThreePoleLowpassFilter.h"
#include "SXTimePitch.h"
#include "SXToneComplementFilter.h"
#include "SXToneFilter.h"
#include "SXTremolo.h"
#include "SXVariSpeed.h"
#include "SXVariableDelay.h"
#include "SXZitaReverb.h"

#include <algorithm>
#include <string_view>

namespace {

// Starts the node and gives its platform unit. A node on a framework unit has it by now: in-process
// instantiation completes inside the node's initialiser.
template <typename Node>
std::shared_ptr<AVAudioUnit> startedUnit(const std::shared_ptr<Node>& node) {
    node->start();
    return node->avAudioUnit();
}

// A node that crossfades a platform unit with its dry input has only its output mixer as platform node. The
// caller gets the unit itself; the node's four mixers leave the engine now, as nothing would own them once the
// node is gone.
template <typename Node>
std::shared_ptr<AVAudioUnit> wrappedUnit(const std::shared_ptr<Node>& node) {
    node->start();
    for (const auto& mixer : {node->inputMixer(), node->inputGain(), node->effectGain(), node->mixer()}) {
        const auto mixerNode = mixer ? mixer->avAudioNode() : nullptr;
        if (auto engine = mixerNode ? mixerNode->engine() : nullptr) engine->detach(mixerNode);
    }
    return node->internalEffect();
}

using Factory = std::shared_ptr<AVAudioUnit> (*)();

struct InternalEffect {
    std::string_view name;
    Factory make;
};

// Every effect buildable by name and the arguments it is built with.
constexpr InternalEffect internalEffects[] = {
    {"SXAmplitudeEnvelope", [] { return startedUnit(SXAmplitudeEnvelope::make(nullptr, 0.1, 0.1, 1, 0.1)); }},
    {"SXAutoWah", [] { return startedUnit(SXAutoWah::make(nullptr, 0, 1, 0.1)); }},
    {"SXBandPassButterworthFilter", [] { return startedUnit(SXBandPassButterworthFilter::make(nullptr, 2000, 100)); }},
    {"SXBandRejectButterworthFilter",
     [] { return startedUnit(SXBandRejectButterworthFilter::make(nullptr, 3000, 2000)); }},
    {"SXBitCrusher", [] { return startedUnit(SXBitCrusher::make(nullptr, 8, 10000)); }},
    {"SXBooster", [] { return startedUnit(SXBooster::make(nullptr, 1)); }},
    {"SXChorus", [] { return startedUnit(SXChorus::make(nullptr, 1, 0.25, 0, 0.25, 0)); }},
    {"SXChowningReverb", [] { return startedUnit(SXChowningReverb::make(nullptr)); }},
    {"SXClipper", [] { return startedUnit(SXClipper::make(nullptr, 1)); }},
    {"SXCombFilterReverb", [] { return startedUnit(SXCombFilterReverb::make(nullptr, 1, 0.1)); }},
    {"SXCompressor", [] { return wrappedUnit(SXCompressor::make(nullptr, -20, 5, 0.001, 0.05, 0)); }},
    {"SXCostelloReverb", [] { return startedUnit(SXCostelloReverb::make(nullptr, 0.6, 4000)); }},
    {"SXDCBlock", [] { return startedUnit(SXDCBlock::make(nullptr)); }},
    {"SXDecimator", [] { return startedUnit(SXDecimator::make(nullptr, 0.5, 0, 1)); }},
    {"SXDelay", [] { return startedUnit(SXDelay::make(nullptr, 1, 0.5, 15000, 0.5)); }},
    {"SXDistortion",
     [] {
         return startedUnit(SXDistortion::make(nullptr, 0.1, 1, 0.5, 0.5, 0, 0.5, 0.5, 0.5, 0.5, 0.5, 100, 100, 0.5, 0,
                                               -6, 0.5));
     }},
    {"SXDynamicRangeCompressor", [] { return startedUnit(SXDynamicRangeCompressor::make(nullptr, 1, 0, 0.1, 0.1)); }},
    {"SXDynaRageCompressor",
     [] { return startedUnit(SXDynaRageCompressor::make(nullptr, 1, 0, 0.1, 0.1, 0.1, true)); }},
    {"SXEqualizerFilter", [] { return startedUnit(SXEqualizerFilter::make(nullptr, 1000, 100, 10)); }},
    {"SXFader", [] { return startedUnit(SXFader::make(nullptr, 1, 1, 0, 0)); }},
    {"SXFlanger", [] { return startedUnit(SXFlanger::make(nullptr, 1, 0.25, 0, 0.5)); }},
    {"SXFlatFrequencyResponseReverb",
     [] { return startedUnit(SXFlatFrequencyResponseReverb::make(nullptr, 0.5, 0.1)); }},
    {"SXFormantFilter", [] { return startedUnit(SXFormantFilter::make(nullptr, 1000, 0.007, 0.04)); }},
    {"SXHighPassButterworthFilter", [] { return startedUnit(SXHighPassButterworthFilter::make(nullptr, 500)); }},
    {"SXHighPassFilter", [] { return wrappedUnit(SXHighPassFilter::make(nullptr, 6900, 0)); }},
    {"SXHighShelfFilter", [] { return wrappedUnit(SXHighShelfFilter::make(nullptr, 10000, 0)); }},
    {"SXHighShelfParametricEqualizerFilter",
     [] { return startedUnit(SXHighShelfParametricEqualizerFilter::make(nullptr, 1000, 1, 0.707)); }},
    {"SXKorgLowPassFilter", [] { return startedUnit(SXKorgLowPassFilter::make(nullptr, 1000, 1, 0)); }},
    {"SXLowPassButterworthFilter", [] { return startedUnit(SXLowPassButterworthFilter::make(nullptr, 1000)); }},
    {"SXLowPassFilter", [] { return wrappedUnit(SXLowPassFilter::make(nullptr, 6900, 0)); }},
    {"SXLowShelfFilter", [] { return wrappedUnit(SXLowShelfFilter::make(nullptr, 80, 0)); }},
    {"SXLowShelfParametricEqualizerFilter",
     [] { return startedUnit(SXLowShelfParametricEqualizerFilter::make(nullptr, 1000, 1, 0.707)); }},
    {"SXModalResonanceFilter", [] { return startedUnit(SXModalResonanceFilter::make(nullptr, 500, 50)); }},
    {"SXMoogLadder", [] { return startedUnit(SXMoogLadder::make(nullptr, 1000, 0.5)); }},
    {"SXPanner", [] { return startedUnit(SXPanner::make(nullptr, 0)); }},
    {"SXPeakingParametricEqualizerFilter",
     [] { return startedUnit(SXPeakingParametricEqualizerFilter::make(nullptr, 1000, 1, 0.707)); }},
    {"SXPhaser", [] { return startedUnit(SXPhaser::make(nullptr, 100, 800, 1000, 1.5, 1, 1, 0, 0, 30)); }},
    {"SXPitchShifter", [] { return startedUnit(SXPitchShifter::make(nullptr, 0, 1024, 512)); }},
    {"SXResonantFilter", [] { return startedUnit(SXResonantFilter::make(nullptr, 4000, 1000)); }},
    {"SXRhinoGuitarProcessor", [] { return startedUnit(SXRhinoGuitarProcessor::make(nullptr, 5, 0.7, 0, 0, 0, 1)); }},
    {"SXRingModulator", [] { return startedUnit(SXRingModulator::make(nullptr, 100, 100, 0.5, 1)); }},
    {"SXRolandTB303Filter", [] { return startedUnit(SXRolandTB303Filter::make(nullptr, 500, 0.5, 2, 0.5)); }},
    // The maximum delay time is not one of the fixed arguments: the node's own stands.
    {"SXStereoDelay",
     [] {
         return startedUnit(SXStereoDelay::make(nullptr, SXStereoDelay::defaultMaximumDelayTime, 0, 0, 0.5, false));
     }},
    {"SXStringResonator", [] { return startedUnit(SXStringResonator::make(nullptr, 100, 0.95)); }},
    {"SXTanhDistortion", [] { return startedUnit(SXTanhDistortion::make(nullptr, 2, 0.5, 0, 0)); }},
    {"SXThreePoleLowpassFilter", [] { return startedUnit(SXThreePoleLowpassFilter::make(nullptr, 0.5, 1500, 0.5)); }},
    {"SXTimePitch", [] { return startedUnit(SXTimePitch::make(nullptr, 1, 0, 8)); }},
    {"SXToneComplementFilter", [] { return startedUnit(SXToneComplementFilter::make(nullptr, 1000)); }},
    {"SXToneFilter", [] { return startedUnit(SXToneFilter::make(nullptr, 1000)); }},
    {"SXTremolo",
     [] { return startedUnit(SXTremolo::make(nullptr, 10, 1, SXTable::make(SXTableType::positiveSine, 0, 4096))); }},
    {"SXVariableDelay", [] { return startedUnit(SXVariableDelay::make(nullptr, 0, 0)); }},
    {"SXVariSpeed", [] { return startedUnit(SXVariSpeed::make(nullptr, 1)); }},
    {"SXZitaReverb",
     [] { return startedUnit(SXZitaReverb::make(nullptr, 60, 200, 3, 2, 6000, 315, 0, 1500, 0, 1)); }},
};

// Every occurrence, literally and case-sensitively.
std::string withoutLocalPrefix(std::string name) {
    static constexpr std::string_view local = "Local SX";
    for (auto at = name.find(local); at != std::string::npos; at = name.find(local, at + 2))
        name.replace(at, local.size(), "SX");
    return name;
}

}  // namespace

const std::vector<std::string>& SXAudioUnitManagerInternalEffects::internalAudioUnits() {
    // "SXPeakLimiter" has no node and builds nothing; "SXCompressor" builds but is not offered.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list = {
            "SXAmplitudeEnvelope", "SXAutoWah", "SXBandPassButterworthFilter", "SXBandRejectButterworthFilter",
            "SXBitCrusher", "SXBooster", "SXChorus", "SXChowningReverb", "SXClipper", "SXCombFilterReverb",
            "SXCostelloReverb", "SXDCBlock", "SXDecimator", "SXDelay", "SXDistortion", "SXDynamicRangeCompressor",
            "SXDynaRageCompressor", "SXEqualizerFilter", "SXFader", "SXFlanger", "SXFlatFrequencyResponseReverb",
            "SXFormantFilter", "SXHighPassButterworthFilter", "SXHighPassFilter", "SXHighShelfFilter",
            "SXHighShelfParametricEqualizerFilter", "SXKorgLowPassFilter", "SXLowPassButterworthFilter",
            "SXLowPassFilter", "SXLowShelfFilter", "SXLowShelfParametricEqualizerFilter", "SXModalResonanceFilter",
            "SXMoogLadder", "SXPanner", "SXPeakingParametricEqualizerFilter", "SXPeakLimiter", "SXPhaser",
            "SXPitchShifter", "SXResonantFilter", "SXRhinoGuitarProcessor", "SXRingModulator", "SXRolandTB303Filter",
            "SXStereoDelay", "SXStringResonator", "SXTanhDistortion", "SXThreePoleLowpassFilter", "SXTimePitch",
            "SXToneComplementFilter", "SXToneFilter", "SXTremolo", "SXVariableDelay", "SXVariSpeed", "SXZitaReverb",
        };
        // Sorted here, once, rather than by each manager that is made: no reader ever sees it half sorted.
        // std::string compares by unsigned code units, which for UTF-8 is code-point order.
        std::stable_sort(list.begin(), list.end());
        return list;
    }();
    return names;
}

std::shared_ptr<AVAudioUnit> SXAudioUnitManagerInternalEffects::createInternalEffect(const std::string& name) {
    const std::string key = withoutLocalPrefix(name);
    const auto* entry = std::find_if(std::begin(internalEffects), std::end(internalEffects),
                                     [&](const InternalEffect& effect) { return effect.name == key; });
    return entry != std::end(internalEffects) ? entry->make() : nullptr;
}
