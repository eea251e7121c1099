// Cost of the tremolo kernel per stereo frame: the table oscillator stepped once per channel and frame, ramps
// stepped every eighth frame (see StereoFrameBench.h for the measure and its reference). The decimator has no
// kernel: its cost is the built-in distortion unit's ("Chain_BuiltIn_Distortion_AsDecimator").

#include "SXTable.h"
#include "SXTremoloDSP.h"
#include "StereoFrameBench.h"

#include <memory>

namespace {

using namespace StereoFrameBench;

// The node's default set-up: a 4096-entry positive sine, 10 Hz, full depth, with a depth ramp running.
void Chain_Kernel_Tremolo(benchmark::State& state) {
    std::unique_ptr<SXTremoloDSP> dsp(static_cast<SXTremoloDSP*>(createTremoloDSP(2, kRate)));
    const SXTable table(SXTableType::positiveSine, 0, 4096);
    dsp->setupWaveform(uint32_t(table.count()));
    for (int64_t i = 0; i < table.count(); ++i) dsp->setWaveformValue(uint32_t(i), table[i]);
    dsp->init(2, kRate);
    AudioTimeStamp timestamp{};
    bool deep = false;
    measure(state, [&](Block& b) {
        dsp->setBuffers(b.inList(), b.outList());
        dsp->setParameter(SXTremoloDSP::depthAddress, deep ? 1.0f : 0.5f, false);
        deep = !deep;
        dsp->processWithEvents(&timestamp, kBlock, nullptr);
        timestamp.mSampleTime += kBlock;
    });
}
BENCHMARK(Chain_Kernel_Tremolo);

}  // namespace
