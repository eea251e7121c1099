#pragma once

#include "SXFilterNode.h"
#include "SXZitaReverbAudioUnit.h"
#include "SXZitaReverbDSP.h"

// A stereo feedback-delay-network reverb with pre-delay, two decay bands, damping, two peaking equalizer sections and a dry/wet mix. The module's output level is driven by nothing: the whole output, dry and wet, leaves at -20 dB. With one channel, channel 0 feeds both inputs and only channel 0 is written.
class SXZitaReverb final : public SXFilterNode<SXZitaReverb, SXZitaReverbAudioUnit, SXZitaReverbDSP> {
public:
    static constexpr const char* subtype = "zita";
    static constexpr const char* initializerName = "init(_:predelay:crossoverFrequency:lowReleaseTime:midReleaseTime:dampingFrequency:equalizerFrequency1:equalizerLevel1:equalizerFrequency2:equalizerLevel2:dryWetMix:)";
    SX_FILTER_NODE_PARAMETER(0, predelay, Predelay)
    SX_FILTER_NODE_PARAMETER(1, crossoverFrequency, CrossoverFrequency)
    SX_FILTER_NODE_PARAMETER(2, lowReleaseTime, LowReleaseTime)
    SX_FILTER_NODE_PARAMETER(3, midReleaseTime, MidReleaseTime)
    SX_FILTER_NODE_PARAMETER(4, dampingFrequency, DampingFrequency)
    SX_FILTER_NODE_PARAMETER(5, equalizerFrequency1, EqualizerFrequency1)
    SX_FILTER_NODE_PARAMETER(6, equalizerLevel1, EqualizerLevel1)
    SX_FILTER_NODE_PARAMETER(7, equalizerFrequency2, EqualizerFrequency2)
    SX_FILTER_NODE_PARAMETER(8, equalizerLevel2, EqualizerLevel2)
    SX_FILTER_NODE_PARAMETER(9, dryWetMix, DryWetMix)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXZitaReverb> make(const std::shared_ptr<SXNode>& input = nullptr, double predelay = defaultPredelay,
                                              double crossoverFrequency = defaultCrossoverFrequency,
                                              double lowReleaseTime = defaultLowReleaseTime,
                                              double midReleaseTime = defaultMidReleaseTime,
                                              double dampingFrequency = defaultDampingFrequency,
                                              double equalizerFrequency1 = defaultEqualizerFrequency1,
                                              double equalizerLevel1 = defaultEqualizerLevel1,
                                              double equalizerFrequency2 = defaultEqualizerFrequency2,
                                              double equalizerLevel2 = defaultEqualizerLevel2,
                                              double dryWetMix = defaultDryWetMix) {
        return build(input, {predelay, crossoverFrequency, lowReleaseTime, midReleaseTime, dampingFrequency,
                             equalizerFrequency1, equalizerLevel1, equalizerFrequency2, equalizerLevel2, dryWetMix});
    }
};
