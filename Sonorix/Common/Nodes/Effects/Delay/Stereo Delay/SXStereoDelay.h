#pragma once

#include "SXFilterNode.h"
#include "SXStereoDelayAudioUnit.h"
#include "SXStereoDelayDSP.h"

// A two-channel delay of up to 2 s with feedback, a mix that is the dry share (1 passes the input) and a
// ping-pong mode in which echoes alternate between left and right.
class SXStereoDelay final : public SXFilterNode<SXStereoDelay, SXStereoDelayAudioUnit, SXStereoDelayDSP> {
public:
    static constexpr const char* subtype = "sdly";
    static constexpr const char* initializerName = "init(_:maximumDelayTime:time:feedback:dryWetMix:pingPong:)";
    SX_FILTER_NODE_PARAMETER(0, time, Time)
    SX_FILTER_NODE_PARAMETER(1, feedback, Feedback)
    SX_FILTER_NODE_PARAMETER(2, dryWetMix, DryWetMix)
    static constexpr double defaultMaximumDelayTime = 2;

    using SXFilterNode::SXFilterNode;
    // The lines always hold 2 s; the maximum given here changes nothing.
    static std::shared_ptr<SXStereoDelay> make(const std::shared_ptr<SXNode>& input = nullptr,
                                               double maximumDelayTime = defaultMaximumDelayTime,
                                               double time = defaultTime, double feedback = defaultFeedback,
                                               double dryWetMix = defaultDryWetMix, bool pingPong = false) {
        (void)maximumDelayTime;
        return build(input, {time, feedback, dryWetMix, pingPong ? 1.0 : 0.0});
    }

    bool pingPong() const { return parameterValue(SXStereoDelayDSP::pingPongAddress) > 0.5; }
    // Acts at once in the kernel, whether or not the unit is set up.
    void setPingPong(bool on) { setParameterValue(SXStereoDelayDSP::pingPongAddress, on ? 1.0 : 0.0); }
    const std::shared_ptr<AUParameter>& pingPongParameter() const {
        return parameter(SXStereoDelayDSP::pingPongAddress);
    }
};
