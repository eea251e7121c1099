// Cost of the guitar-amp processor per stereo frame: its kernel alone (six rampers and six equaliser designs
// while gains move, then saturation and filtering), at a stronger drive and at the instrument's own settings,
// and its unit's whole render call (input pull, parameter events, kernel). See StereoFrameBench.h for the
// measure and its reference. Two plain loops give the kernel's scale: one biquad per channel, and the four
// arctangents per frame of its saturation by the library's calls; beside them, the block form the kernel makes
// the same arctangents in.

#include "RageProcessor.h"
#include "SXRhinoGuitarProcessor.h"
#include "SXRhinoGuitarProcessorAudioUnit.h"
#include "SXRhinoGuitarProcessorDSPKernel.h"
#include "StereoFrameBench.h"

#include <cmath>

namespace {

using namespace StereoFrameBench;

// The kernel alone, held at a drive with the other parameters at their initial values. A mono source (as the
// instrument's samplers give) feeds the block's left channel to both sides.
void measureKernel(benchmark::State& state, float drive, bool monoSource = false) {
    SXRhinoGuitarProcessorDSPKernel kernel;
    kernel.init(2, kRate);
    kernel.reset();
    kernel.setDistortion(drive);
    measure(state, [&](Block& b) {
        AudioBufferList* in = b.inList();
        if (monoSource) in->mBuffers[1].mData = in->mBuffers[0].mData;
        kernel.setBuffers(in, b.outList());
        kernel.processWithEvents(nullptr, kBlock, nullptr);
    });
}

void Chain_Kernel_GuitarProcessor(benchmark::State& state) { measureKernel(state, 6); }
BENCHMARK(Chain_Kernel_GuitarProcessor);

// As the instrument holds it while a note plays: drive 3, pre-gain 5, post-gain 0.7, flat bands.
void Chain_Kernel_GuitarProcessorAtInstrumentDefaults(benchmark::State& state) { measureKernel(state, 3); }
BENCHMARK(Chain_Kernel_GuitarProcessorAtInstrumentDefaults);
void Chain_Kernel_GuitarProcessorAtInstrumentDefaultsMonoSource(benchmark::State& state) {
    measureKernel(state, 3, true);
}
BENCHMARK(Chain_Kernel_GuitarProcessorAtInstrumentDefaultsMonoSource);

// One direct-form-I biquad (a 4.4 kHz low-pass) per channel, coefficients and history in locals.
void Chain_Reference_BiquadPerChannel(benchmark::State& state) {
    const float b0 = 0.0707f, b1 = 0.1414f, b2 = 0.0707f, a1 = -1.0765f, a2 = 0.3593f;
    float history[2][4] = {};
    measure(state, [&](Block& b) {
        for (std::size_t c = 0; c < 2; ++c) {
            const float* in = b.input[c].data();
            float* out = b.output[c].data();
            float x1 = history[c][0], x2 = history[c][1], y1 = history[c][2], y2 = history[c][3];
            for (uint32_t i = 0; i < kBlock; ++i) {
                const float y = b0 * in[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1, x1 = in[i], y2 = y1, y1 = y;
                out[i] = y;
            }
            history[c][0] = x1, history[c][1] = x2, history[c][2] = y1, history[c][3] = y2;
        }
    });
}
BENCHMARK(Chain_Reference_BiquadPerChannel);

// Two arctangent stages per channel at the instrument's pre-gain and drive: the library calls alone.
void Chain_Reference_TwoArctangentsPerChannel(benchmark::State& state) {
    const float shape = 6, normaliser = 1.0f / std::atan(shape);
    measure(state, [&](Block& b) {
        for (std::size_t c = 0; c < 2; ++c) {
            const float* in = b.input[c].data();
            float* out = b.output[c].data();
            for (uint32_t i = 0; i < kBlock; ++i) {
                const float x = -(std::atan(in[i] * 5 * shape) * normaliser);
                out[i] = std::atan(x * shape) * normaliser;
            }
        }
    });
}
BENCHMARK(Chain_Reference_TwoArctangentsPerChannel);

// The same two stages as the kernel runs them: a run at a time through the block arctangent, whose results are
// the library's to the bit.
void Chain_Saturation_TwoArctangentsPerChannel(benchmark::State& state) {
    RageProcessor rage{int32_t(kRate)};
    rage.setShape(6);
    measure(state, [&](Block& b) {
        for (std::size_t c = 0; c < 2; ++c) rage.saturateRun(b.input[c].data(), 5, b.output[c].data(), kBlock);
    });
}
BENCHMARK(Chain_Saturation_TwoArctangentsPerChannel);

void Chain_Unit_GuitarProcessor(benchmark::State& state) {
    auto unit = std::make_shared<SXRhinoGuitarProcessorAudioUnit>(SXRhinoGuitarProcessor::ComponentDescription(), 0);
    measureUnitRender(state, *unit, [&] { unit->setDistortion(6); });
}
BENCHMARK(Chain_Unit_GuitarProcessor);

}  // namespace
