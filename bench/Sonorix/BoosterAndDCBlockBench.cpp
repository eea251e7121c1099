// Cost of the booster's and the DC blocker's kernels per stereo frame (see StereoFrameBench.h for the measure and
// its reference).

#include "SXBoosterDSP.h"
#include "SXDCBlockDSP.h"
#include "StereoFrameBench.h"

#include <memory>

namespace {

using namespace StereoFrameBench;

void render(benchmark::State& state, SXDSPBase& dsp, const std::function<void()>& beforeBlock = [] {}) {
    AudioTimeStamp timestamp{};
    measure(state, [&](Block& b) {
        beforeBlock();
        dsp.setBuffers(b.inList(), b.outList());
        dsp.processWithEvents(&timestamp, kBlock, nullptr);
        timestamp.mSampleTime += kBlock;
    });
}

// `glide`: new gains every call, so both ramps run through every block.
void runBooster(benchmark::State& state, bool glide) {
    std::unique_ptr<SXBoosterDSP> dsp(static_cast<SXBoosterDSP*>(createBoosterDSP(2, kRate)));
    dsp->setParameter(SXBoosterDSP::rampDurationAddress, float(kBlock / kRate), true);
    dsp->setParameter(SXBoosterDSP::leftGainAddress, 0.7f, true);
    dsp->setParameter(SXBoosterDSP::rightGainAddress, 1.3f, true);
    bool up = false;
    render(state, *dsp, [&] {
        if (!glide) return;
        up = !up;
        dsp->setParameter(SXBoosterDSP::leftGainAddress, up ? 1.5f : 0.5f, false);
        dsp->setParameter(SXBoosterDSP::rightGainAddress, up ? 0.5f : 1.5f, false);
    });
}

void Chain_Kernel_Booster_Steady(benchmark::State& state) { runBooster(state, false); }
BENCHMARK(Chain_Kernel_Booster_Steady);

void Chain_Kernel_Booster_Gliding(benchmark::State& state) { runBooster(state, true); }
BENCHMARK(Chain_Kernel_Booster_Gliding);

void Chain_Kernel_DCBlock(benchmark::State& state) {
    std::unique_ptr<SXDSPBase> dsp(createDCBlockDSP(2, kRate));
    render(state, *dsp);
}
BENCHMARK(Chain_Kernel_DCBlock);

}  // namespace
