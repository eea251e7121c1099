// Cost of the wave-table kernel per stereo frame, looping over a one-second stereo table, at rate 1 (whole
// frames) and 1.37 (interpolated), against the plain linear-interpolation loop that does the same reading with
// nothing else ("x plain loop"; "x copy" is the chain benchmarks' stereo copy, see StereoFrameBench.h).

#include "SXWaveTableDSPKernel.h"
#include "StereoFrameBench.h"

#include <cmath>
#include <vector>

namespace {

using namespace StereoFrameBench;

constexpr uint32_t kTableFrames = 44100;

std::vector<float> stereoTable() {
    std::vector<float> data(2 * kTableFrames);
    for (uint32_t i = 0; i < kTableFrames; ++i) {
        data[i] = 0.8f * float(std::sin(2 * M_PI * 55 * i / kRate));
        data[kTableFrames + i] = -data[i];
    }
    return data;
}

// The reference: both channels read at a fractional position stepped by the rate, wrapped at the table's end.
double plainLoopNanoseconds[2] = {0, 0};

void plainLoop(benchmark::State& state, double rate, double& reference) {
    const auto data = stereoTable();
    const float* left = data.data();
    const float* right = data.data() + kTableFrames;
    double position = 0;
    Block block;
    reference = nanosecondsPerFrame(state, block, [&](Block& b) {
        float* outL = b.output[0].data();
        float* outR = b.output[1].data();
        for (uint32_t i = 0; i < kBlock; ++i) {
            const auto index = uint32_t(position);
            const float frac = float(position - double(index));
            const uint32_t next = index + 1 < kTableFrames ? index + 1 : 0;
            outL[i] = left[index] + (left[next] - left[index]) * frac;
            outR[i] = right[index] + (right[next] - right[index]) * frac;
            position += rate;
            if (position >= kTableFrames) position -= kTableFrames;
        }
    });
    state.counters["ns/frame"] = reference;
    state.counters["x plain loop"] = 1.0;
}

void WaveTable_Reference_PlainLoop_Rate1(benchmark::State& state) { plainLoop(state, 1.0, plainLoopNanoseconds[0]); }
void WaveTable_Reference_PlainLoop_Rate1_37(benchmark::State& state) {
    plainLoop(state, 1.37, plainLoopNanoseconds[1]);
}
BENCHMARK(WaveTable_Reference_PlainLoop_Rate1);
BENCHMARK(WaveTable_Reference_PlainLoop_Rate1_37);

void kernel(benchmark::State& state, double rate, double reference) {
    SXWaveTableDSPKernel dsp;
    dsp.init(2, kRate);
    dsp.setupAudioFileTable(2 * kTableFrames);
    const auto data = stereoTable();
    dsp.loadAudioData(data.data(), 2 * kTableFrames, float(kRate), 2);
    dsp.setEndPoint(float(kTableFrames - 1));
    dsp.setLoopStartPoint(0);
    dsp.setLoopEndPoint(float(kTableFrames - 1));
    dsp.setLoop(true);
    dsp.setRate(rate);
    dsp.start();
    AudioTimeStamp timestamp{};
    measure(state, [&](Block& b) {
        dsp.outBufferListPtr = b.outList();
        dsp.processWithEvents(&timestamp, kBlock, nullptr);
        timestamp.mSampleTime += kBlock;
    });
    if (reference > 0) state.counters["x plain loop"] = state.counters["ns/frame"] / reference;
}

void WaveTable_Kernel_Rate1(benchmark::State& state) { kernel(state, 1.0, plainLoopNanoseconds[0]); }
void WaveTable_Kernel_Rate1_37(benchmark::State& state) { kernel(state, 1.37, plainLoopNanoseconds[1]); }
BENCHMARK(WaveTable_Kernel_Rate1);
BENCHMARK(WaveTable_Kernel_Rate1_37);

}  // namespace
