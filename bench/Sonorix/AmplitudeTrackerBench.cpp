// Cost of the amplitude tracker per stereo frame: its kernel alone in RMS and peak mode, and its unit's render
// call (the pull into its input bus, the kernel, the pass-through). See StereoFrameBench.h for the measure and
// its reference.

#include "SXAmplitudeTracker.h"
#include "SXAmplitudeTrackerDSPKernel.h"
#include "StereoFrameBench.h"

namespace {

using namespace StereoFrameBench;

void Chain_Kernel_AmplitudeTracker(benchmark::State& state) {
    SXAmplitudeTrackerDSPKernel kernel;
    kernel.init(2, kRate);
    kernel.setMode(int32_t(state.range(0)));
    AudioTimeStamp timestamp{};
    measure(state, [&](Block& b) {
        kernel.setBuffers(b.inList(), b.outList());
        kernel.processWithEvents(&timestamp, kBlock, nullptr);
        timestamp.mSampleTime += kBlock;
    });
}
BENCHMARK(Chain_Kernel_AmplitudeTracker)->ArgName("mode")->Arg(0)->Arg(2);

void Chain_Unit_AmplitudeTracker(benchmark::State& state) {
    FrameworkSession session;  // the node registers its unit with the engine manager's settings
    auto node = SXAmplitudeTracker::make(nullptr, 10, 1, nullptr);
    measureUnitRender(state, *node->internalAU());
}
BENCHMARK(Chain_Unit_AmplitudeTracker);

}  // namespace
