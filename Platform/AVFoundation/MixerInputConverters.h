#pragma once

#include "AVAudioNode.h"

#include <cstdint>
#include <memory>

class PullingResampler;

// The rate converters of mixer inputs whose connection has another rate than the mixer's clock, kept from one
// compiled graph to the next, so that a rebuilt graph goes on converting where the last one was (no restart of
// the resampler, no jump of the source's clock). A converter lives as long as its mixer and a graph that holds it.
// Off the render thread only.
class MixerInputConverters {
public:
    // The converter made before for the mixer's input bus while it fits these settings, else a new one; null when
    // nothing can convert them.
    static std::shared_ptr<PullingResampler> converterFor(const std::shared_ptr<AVAudioNode>& mixer, AVAudioNodeBus bus,
                                                          uint32_t channels, double inputRate, double outputRate,
                                                          uint32_t maxFrames);
};
