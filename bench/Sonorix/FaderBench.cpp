// Cost of the fader's kernel per stereo frame, steady and inside shaped ramps, against a plain per-channel gain
// loop; and the cost of the parameter automation's render pass with a full list of pending points, at 64 and 512
// frames a cycle (see StereoFrameBench.h for the measure and its copy reference).

#include "SXFaderDSP.h"
#include "SXParameterAutomation.h"
#include "StereoFrameBench.h"
#include "TestAudioUnits.h"

#include <cstdio>
#include <memory>

namespace {

using namespace StereoFrameBench;

void Chain_Reference_PlainGainLoop(benchmark::State& state) {
    const float gains[2] = {0.5f, 0.7f};
    measure(state, [&](Block& b) {
        for (int c = 0; c < 2; ++c) {
            const float* in = b.input[std::size_t(c)].data();
            float* out = b.output[std::size_t(c)].data();
            for (uint32_t i = 0; i < kBlock; ++i) out[i] = in[i] * gains[c];
        }
    });
}
BENCHMARK(Chain_Reference_PlainGainLoop);

// `ramping`: every block starts a 512-frame shaped ramp on both gains, so every frame computes the curve.
void runFader(benchmark::State& state, bool ramping) {
    std::unique_ptr<SXFaderDSP> dsp(static_cast<SXFaderDSP*>(createFaderDSP(2, kRate)));
    dsp->setParameter(SXFaderDSP::leftGainAddress, 0.5f, true);
    dsp->setParameter(SXFaderDSP::rightGainAddress, 0.7f, true);
    dsp->setParameter(SXFaderDSP::taperAddress, 2, true);
    dsp->setParameter(SXFaderDSP::skewAddress, 0.5f, true);
    AudioTimeStamp timestamp{};
    bool up = false;
    measure(state, [&](Block& b) {
        dsp->setBuffers(b.inList(), b.outList());
        if (ramping) {
            up = !up;
            dsp->startRamp(SXFaderDSP::leftGainAddress, up ? 1.0f : 0.1f, kBlock);
            dsp->startRamp(SXFaderDSP::rightGainAddress, up ? 0.9f : 0.2f, kBlock);
        }
        dsp->processWithEvents(&timestamp, kBlock, nullptr);
        timestamp.mSampleTime += kBlock;
    });
}

void Chain_Kernel_Fader_Steady(benchmark::State& state) { runFader(state, false); }
BENCHMARK(Chain_Kernel_Fader_Steady);

void Chain_Kernel_Fader_ShapedRamp(benchmark::State& state) { runFader(state, true); }
BENCHMARK(Chain_Kernel_Fader_ShapedRamp);

// The render pass over 2047 points none of which is due yet: what every frame of every cycle costs a full list.
void runAutomationPass(benchmark::State& state, UInt32 framesPerCycle) {
    TestAudioUnits::registerAll();
    auto unit = AUAudioUnit::instantiate(TestAudioUnits::recorderDescription());
    std::fprintf(stderr, "(an automation without a node, measured on its block alone:) ");
    SXParameterAutomation automation(unit, nullptr);
    for (int32_t i = 0; i < SXParameterAutomation::kMaxPoints; ++i)
        automation.addPoint(0, 0.5f, AUEventSampleTime(1) << 40, 0, 0);
    auto pass = automation.timelineBlock();
    AudioTimeStamp segment{};
    segment.mFlags = kAudioTimeStampSampleHostTimeValid;
    measure(state, [&](Block&) {
        for (UInt32 done = 0; done < kBlock; done += framesPerCycle) {
            pass(nullptr, &segment, 0, framesPerCycle, nullptr);
            segment.mSampleTime += framesPerCycle;
        }
    });
}

void Chain_Automation_2047Pending_64Frames(benchmark::State& state) { runAutomationPass(state, 64); }
BENCHMARK(Chain_Automation_2047Pending_64Frames);

void Chain_Automation_2047Pending_512Frames(benchmark::State& state) { runAutomationPass(state, 512); }
BENCHMARK(Chain_Automation_2047Pending_512Frames);

}  // namespace
