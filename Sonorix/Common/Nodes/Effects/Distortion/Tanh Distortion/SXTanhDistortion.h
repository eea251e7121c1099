/*
 * Declares the tanh distortion node by binding its unit and kernel types into SXFilterNode and
 * naming its four parameters, so that make only has to pass an input and the starting values to
 * build.
 */
#pragma once

#include "SXFilterNode.h"
#include "SXTanhDistortionAudioUnit.h"
#include "SXTanhDistortionDSP.h"

// Hyperbolic-tangent waveshaping distortion with separate shapes for the positive and the negative half-wave.
class SXTanhDistortion final : public SXFilterNode<SXTanhDistortion, SXTanhDistortionAudioUnit, SXTanhDistortionDSP> {
public:
    static constexpr const char* subtype = "dist";
    static constexpr const char* initializerName = "init(_:pregain:postgain:positiveShapeParameter:negativeShapeParameter:)";
    // The index ties each parameter to its place in the list that make passes on:
    // positiveShapeParameter is 2, the third value there. Reordering one side alone would send
    // values to the wrong parameter.
    SX_FILTER_NODE_PARAMETER(0, pregain, Pregain)
    SX_FILTER_NODE_PARAMETER(1, postgain, Postgain)
    SX_FILTER_NODE_PARAMETER(2, positiveShapeParameter, PositiveShapeParameter)
    SX_FILTER_NODE_PARAMETER(3, negativeShapeParameter, NegativeShapeParameter)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXTanhDistortion> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                  double pregain = defaultPregain,
                                                  double postgain = defaultPostgain,
                                                  double positiveShapeParameter = defaultPositiveShapeParameter,
                                                  double negativeShapeParameter = defaultNegativeShapeParameter) {
        return build(input, {pregain, postgain, positiveShapeParameter, negativeShapeParameter});
    }
};
