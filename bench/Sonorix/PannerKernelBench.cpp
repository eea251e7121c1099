// Cost of the panner's kernel per stereo frame, steady, gliding and stopped (see StereoFrameBench.h for the
// measure and its reference). The delay node wraps the built-in delay unit ("Chain_BuiltIn_Delay").

#include "SXPannerDSP.h"
#include "StereoFrameBench.h"

#include <memory>

namespace {

using namespace StereoFrameBench;

// `glide`: a new target every call, so the gains are recomputed at every eighth frame.
void runPanner(benchmark::State& state, bool glide, bool started) {
    std::unique_ptr<SXPannerDSP> dsp(static_cast<SXPannerDSP*>(createPannerDSP(2, kRate)));
    dsp->setParameter(SXPannerDSP::panAddress, 0.3f, true);
    if (!started) dsp->stop();
    AudioTimeStamp timestamp{};
    bool right = false;
    measure(state, [&](Block& b) {
        dsp->setBuffers(b.inList(), b.outList());
        if (glide) dsp->setParameter(SXPannerDSP::panAddress, (right = !right) ? 0.9f : -0.9f, false);
        dsp->processWithEvents(&timestamp, kBlock, nullptr);
        timestamp.mSampleTime += kBlock;
    });
}

void Chain_Kernel_Panner_Steady(benchmark::State& state) { runPanner(state, false, true); }
BENCHMARK(Chain_Kernel_Panner_Steady);

void Chain_Kernel_Panner_Gliding(benchmark::State& state) { runPanner(state, true, true); }
BENCHMARK(Chain_Kernel_Panner_Gliding);

void Chain_Kernel_Panner_Stopped(benchmark::State& state) { runPanner(state, false, false); }
BENCHMARK(Chain_Kernel_Panner_Stopped);

}  // namespace
