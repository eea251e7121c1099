/*
 * Declares the phaser node on top of SXFilterNode, which gets the node, unit and kernel types as
 * template arguments. The nine parameters carry indices 0 to 8, and make hands their values to
 * build in that same order. The declarations, make's arguments, its list and the labels in
 * initializerName therefore have to change together.
 */
#pragma once

#include "SXFilterNode.h"
#include "SXPhaserAudioUnit.h"
#include "SXPhaserDSP.h"

// A stereo phaser: four swept all-passes per channel, the right sweep a quarter cycle after the left. Vibrato mode (the default) outputs the all-pass chain alone: pitch wobble without notches. With one channel only channel 0 is processed.
class SXPhaser final : public SXFilterNode<SXPhaser, SXPhaserAudioUnit, SXPhaserDSP> {
public:
    static constexpr const char* subtype = "phas";
    // The labels follow make's argument order; the underscore stands for the unlabelled input.
    static constexpr const char* initializerName = "init(_:notchMinimumFrequency:notchMaximumFrequency:notchWidth:notchFrequency:vibratoMode:depth:feedback:inverted:lfoBPM:)";
    SX_FILTER_NODE_PARAMETER(0, notchMinimumFrequency, NotchMinimumFrequency)
    SX_FILTER_NODE_PARAMETER(1, notchMaximumFrequency, NotchMaximumFrequency)
    SX_FILTER_NODE_PARAMETER(2, notchWidth, NotchWidth)
    SX_FILTER_NODE_PARAMETER(3, notchFrequency, NotchFrequency)
    SX_FILTER_NODE_PARAMETER(4, vibratoMode, VibratoMode)
    SX_FILTER_NODE_PARAMETER(5, depth, Depth)
    SX_FILTER_NODE_PARAMETER(6, feedback, Feedback)
    SX_FILTER_NODE_PARAMETER(7, inverted, Inverted)
    SX_FILTER_NODE_PARAMETER(8, lfoBPM, LfoBPM)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXPhaser> make(const std::shared_ptr<SXNode>& input = nullptr, double notchMinimumFrequency = defaultNotchMinimumFrequency,
                                          double notchMaximumFrequency = defaultNotchMaximumFrequency,
                                          double notchWidth = defaultNotchWidth,
                                          double notchFrequency = defaultNotchFrequency,
                                          double vibratoMode = defaultVibratoMode, double depth = defaultDepth,
                                          double feedback = defaultFeedback, double inverted = defaultInverted,
                                          double lfoBPM = defaultLfoBPM) {
        // Values are matched by place alone: depth is sixth here and has index 5. As all nine are
        // double, including vibratoMode and inverted, two swapped entries would still compile.
        return build(input, {notchMinimumFrequency, notchMaximumFrequency, notchWidth, notchFrequency, vibratoMode,
                             depth, feedback, inverted, lfoBPM});
    }
};
