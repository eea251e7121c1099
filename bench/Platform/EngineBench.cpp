// The engine's own cost per frame per node, against a plain loop that copies the same buffers.
// Compare EngineChain/EngineMixer with CopyChain/CopyMixer at the same frame count: the ratio is the
// overhead of pulling, event merging and buffer bookkeeping over the bare data movement.
#include "AVAudioEngine.h"
#include "AVAudioUnit.h"
#include "NullAudioDevice.h"
#include "TestAudioUnits.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace TestAudioUnits;

namespace {

// Shared by the engine benchmarks and their copy references, so that both sides divide by the same
// node count.
constexpr int kNodes = 16;

// Returns what the completion handler stored, so it relies on the handler having run by the time
// instantiate returns; the handler writes to a local by reference.
std::shared_ptr<AVAudioUnit> makeUnit(const AudioComponentDescription& d) {
    std::shared_ptr<AVAudioUnit> node;
    AVAudioUnit::instantiate(d, 0, [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { node = u; });
    return node;
}

// An engine rendered by hand into its own two channel buffers. Construct it, attach and connect
// the nodes, then call start once and render per cycle; render needs the block that start fetches.
struct OfflineEngine {
    // The initializers read the parameter frames, not the member of the same name, which is
    // declared last and so is set after the buffers.
    explicit OfflineEngine(AVAudioFrameCount frames) : left(frames), right(frames), list(2), frames(frames) {
        // The test units must be registered before makeUnit can instantiate them by description.
        registerAll();
        engine = AVAudioEngine::make(std::make_shared<NullAudioDevice>());
        engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, stereo(), frames);
    }
    void start() {
        engine->start();
        block = engine->manualRenderingBlock();
    }
    void render() {
        // One channel per buffer, 4 bytes a sample: 512 frames make 2048 bytes. The entries are
        // filled in again for each call, so nothing a previous render did to the list carries
        // over.
        list.list()->mBuffers[0] = {1, frames * 4, left.data()};
        list.list()->mBuffers[1] = {1, frames * 4, right.data()};
        OSStatus error = noErr;
        block(frames, list.list(), &error);
    }
    std::shared_ptr<AVAudioEngine> engine;
    AVAudioEngineManualRenderingBlock block;
    std::vector<float> left, right;
    AudioBufferListStorage list;
    AVAudioFrameCount frames;
};

void setCounters(benchmark::State& state, int nodes) {
    auto frames = double(state.range(0));
    // The inverted rate is time divided by iterations × frames × nodes. For example, 1000
    // iterations of 512 frames through 16 nodes are 8,192,000 node-frames; if they take 8.192 ms,
    // the counter shows 1 ns.
    state.counters["ns/frame/node"] = benchmark::Counter(double(state.iterations()) * frames * nodes,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 16 pass-through units in a chain (the first one's input is unconnected: silence).
void EngineChain(benchmark::State& state) {
    OfflineEngine offline(AVAudioFrameCount(state.range(0)));
    auto format = stereo();
    std::shared_ptr<AVAudioNode> previous;
    for (int i = 0; i < kNodes; ++i) {
        auto unit = makeUnit(passThroughDescription());
        offline.engine->attach(unit);
        // The first unit has no predecessor, so its input stays unconnected.
        if (previous) offline.engine->connect(previous, unit, 0, 0, format);
        previous = unit;
    }
    offline.engine->connect(previous, offline.engine->outputNode(), 0, 0, format);
    offline.start();
    for (auto _ : state) {
        offline.render();
        benchmark::DoNotOptimize(offline.left.data());
    }
    setCounters(state, kNodes);
}

// 16 pass-through units (inputs unconnected) into one mixer.
void EngineMixer(benchmark::State& state) {
    OfflineEngine offline(AVAudioFrameCount(state.range(0)));
    auto format = stereo();
    auto mixer = AVAudioMixerNode::make();
    offline.engine->attach(mixer);
    for (int i = 0; i < kNodes; ++i) {
        auto unit = makeUnit(passThroughDescription());
        offline.engine->attach(unit);
        // No bus numbers here, unlike in the chain: a fixed 0 would name the same mixer input for
        // all 16 units.
        offline.engine->connect(unit, mixer, format);
    }
    offline.engine->connect(mixer, offline.engine->outputNode(), 0, 0, format);
    offline.start();
    for (auto _ : state) {
        offline.render();
        benchmark::DoNotOptimize(offline.left.data());
    }
    setCounters(state, kNodes);
}

// The reference: the same buffers moved by plain loops (16 stereo copies; 16 stereo sums).
void CopyChain(benchmark::State& state) {
    auto frames = std::size_t(state.range(0));
    // 17 buffers give 16 copies. Each holds both channels, so at 512 frames one copy moves 1024
    // floats.
    std::vector<std::vector<float>> buffers(kNodes + 1, std::vector<float>(frames * 2, 0.25f));
    for (auto _ : state) {
        // Each copy reads what the one before it wrote, as each unit in the chain takes its
        // predecessor's output.
        for (int i = 0; i < kNodes; ++i) std::memcpy(buffers[i + 1].data(), buffers[i].data(), frames * 2 * 4);
        benchmark::DoNotOptimize(buffers.back().data());
    }
    setCounters(state, kNodes);
}

void CopyMixer(benchmark::State& state) {
    auto frames = std::size_t(state.range(0));
    std::vector<std::vector<float>> inputs(kNodes, std::vector<float>(frames * 2, 0.25f));
    std::vector<float> sum(frames * 2);
    for (auto _ : state) {
        // Clearing belongs to the measured work: without it the sums would carry over between
        // iterations. Each sample ends at 16 × 0.25 = 4.
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (auto& in : inputs)
            for (std::size_t f = 0; f < frames * 2; ++f) sum[f] += in[f];
        benchmark::DoNotOptimize(sum.data());
    }
    setCounters(state, kNodes);
}

}  // namespace

// The argument is the frame count that state.range(0) returns. Cost that is fixed per render call
// is spread over eight times as many frames at 512 as at 64, so comparing the two shows its share.
BENCHMARK(EngineChain)->Arg(64)->Arg(512);
BENCHMARK(CopyChain)->Arg(64)->Arg(512);
BENCHMARK(EngineMixer)->Arg(64)->Arg(512);
BENCHMARK(CopyMixer)->Arg(64)->Arg(512);
