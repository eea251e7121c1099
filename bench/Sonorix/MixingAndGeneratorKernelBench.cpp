// Cost of the oscillator, auto-panner and stereo-field limiter kernels per stereo frame (see StereoFrameBench.h
// for the measure and its copy reference), each beside the plain loop doing the same kind of work: a per-channel
// gain for the two mixers, a linear-interpolating table lookup for the oscillator.

#include "SXAutoPannerDSP.h"
#include "SXOscillatorDSP.h"
#include "SXStereoFieldLimiterDSP.h"
#include "StereoFrameBench.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace StereoFrameBench;

template <typename Kernel>
void fillSine(Kernel& dsp, uint32_t size) {
    dsp.setupWaveform(size);
    for (uint32_t i = 0; i < size; ++i) dsp.setWaveformValue(i, float(std::sin(2 * M_PI * i / size)));
    dsp.init(2, kRate);
}

void runKernel(benchmark::State& state, SXDSPBase& dsp, bool generator) {
    AudioTimeStamp timestamp{};
    measure(state, [&](Block& b) {
        if (generator)
            dsp.setOutputBuffer(b.outList());
        else
            dsp.setBuffers(b.inList(), b.outList());
        dsp.processWithEvents(&timestamp, kBlock, nullptr);
        timestamp.mSampleTime += kBlock;
    });
}

// The mixers' reference: each channel times a gain.
void Chain_Reference_PerChannelGain(benchmark::State& state) {
    float gains[2] = {0.7f, 0.6f};
    measure(state, [&](Block& b) {
        for (int c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < kBlock; ++i) b.output[c][i] = b.input[c][i] * gains[c];
    });
}
BENCHMARK(Chain_Reference_PerChannelGain);

void Chain_Kernel_AutoPanner(benchmark::State& state) {
    std::unique_ptr<SXAutoPannerDSP> dsp(static_cast<SXAutoPannerDSP*>(createAutoPannerDSP(2, kRate)));
    fillSine(*dsp, 4096);
    dsp->setParameter(SXAutoPannerDSP::frequencyAddress, 3, true);
    runKernel(state, *dsp, false);
}
BENCHMARK(Chain_Kernel_AutoPanner);

void Chain_Kernel_StereoFieldLimiter(benchmark::State& state) {
    std::unique_ptr<SXDSPBase> dsp(createStereoFieldLimiterDSP(2, kRate));
    dsp->setParameter(SXStereoFieldLimiterDSP::amountAddress, 0.5f, true);
    runKernel(state, *dsp, false);
}
BENCHMARK(Chain_Kernel_StereoFieldLimiter);

// The oscillator's reference: a phase stepping through a 4096-value table, read with linear interpolation, the
// sample written to both channels.
void Chain_Reference_TableLookup(benchmark::State& state) {
    std::vector<float> table(4096);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = float(std::sin(2 * M_PI * i / table.size()));
    double phase = 0;
    const double step = 440.0 * table.size() / kRate;
    measure(state, [&](Block& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            const auto index = std::size_t(phase);
            const float frac = float(phase - double(index));
            const float a = table[index], next = table[index + 1 < table.size() ? index + 1 : 0];
            const float sample = a + (next - a) * frac;
            b.output[0][i] = sample;
            b.output[1][i] = sample;
            phase += step;
            if (phase >= double(table.size())) phase -= double(table.size());
        }
    });
}
BENCHMARK(Chain_Reference_TableLookup);

void Chain_Kernel_Oscillator(benchmark::State& state) {
    std::unique_ptr<SXOscillatorDSP> dsp(static_cast<SXOscillatorDSP*>(createOscillatorDSP(2, kRate)));
    fillSine(*dsp, 4096);
    dsp->start();
    runKernel(state, *dsp, true);
}
BENCHMARK(Chain_Kernel_Oscillator);

}  // namespace
