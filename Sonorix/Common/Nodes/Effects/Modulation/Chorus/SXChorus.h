#pragma once

#include "SXChorusAudioUnit.h"
#include "SXFilterNode.h"
#include "SXModulatedDelayDSP.h"

// Chorus: each channel through a delay swept by a sine between 3.518 and 24 ms around 13.759 ms, the right
// channel a quarter cycle after the left, with feedback and a dry/wet mix. The chorus mode (0 ... 3) shifts the
// right channel's feedback wobble against the left; it is the unit's parameter after the ramp duration's address,
// and is published by key as "chorusMode" beside the others.
class SXChorus final : public SXFilterNode<SXChorus, SXChorusAudioUnit, SXChorusDSP> {
public:
    static constexpr const char* subtype = "chrs";
    static constexpr const char* initializerName = "init(_:frequency:depth:feedback:dryWetMix:chorusMode:)";
    SX_FILTER_NODE_PARAMETER(0, frequency, Frequency)
    SX_FILTER_NODE_PARAMETER(1, depth, Depth)
    SX_FILTER_NODE_PARAMETER(2, feedback, Feedback)
    SX_FILTER_NODE_PARAMETER(3, dryWetMix, DryWetMix)
    static constexpr int defaultChorusMode = 0;
    static constexpr AUParameterAddress chorusModeAddress = SXModulatedDelayDSP::chorusModeAddress;

    explicit SXChorus(const Values& values) : SXFilterNode(values) {
        publish("chorusMode", this, &SXChorus::chorusMode, &SXChorus::setChorusMode);
    }
    static std::shared_ptr<SXChorus> make(const std::shared_ptr<SXNode>& input = nullptr,
                                          double frequency = defaultFrequency, double depth = defaultDepth,
                                          double feedback = defaultFeedback, double dryWetMix = defaultDryWetMix,
                                          int chorusMode = defaultChorusMode) {
        auto node = build(input, {frequency, depth, feedback, dryWetMix});
        if (const auto& au = node->internalAU(); au && au->parameterTree()) {
            node->chorusModeParameter_ =
                parameterForKey(*au->parameterTree(), SXModulatedDelayDSP::chorusModeParameters[0].identifier);
            au->setParameterImmediatelyWithAddress(chorusModeAddress, float(chorusMode));
        }
        node->chorusMode_.store(chorusMode, std::memory_order_relaxed);
        return node;
    }

    int chorusMode() const { return chorusMode_.load(std::memory_order_relaxed); }
    // A changed mode goes through its parameter once the unit is set up (at once before); an equal one sends
    // nothing. The kernel takes it at once either way: a mode has nothing to ramp.
    void setChorusMode(int mode) {
        if (mode != chorusMode() && internalAU()) {
            if (internalAU()->isSetUp()) {
                if (chorusModeParameter_) chorusModeParameter_->setValue(AUValue(mode));
            } else {
                internalAU()->setParameterImmediatelyWithAddress(chorusModeAddress, float(mode));
            }
        }
        chorusMode_.store(mode, std::memory_order_relaxed);
        didChangeValue("chorusMode");
    }
    // The tree's chorus-mode parameter; null without a unit.
    const std::shared_ptr<AUParameter>& chorusModeParameter() const { return chorusModeParameter_; }

private:
    std::shared_ptr<AUParameter> chorusModeParameter_;
    std::atomic<int> chorusMode_{defaultChorusMode};
};
