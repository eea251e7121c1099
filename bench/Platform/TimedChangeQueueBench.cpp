// A timed change queue, per cycle of 64 frames: a cycle nothing arrived for (what every kernel, unit and mixer pays
// every cycle), and N changes timed inside a cycle, made and then taken and applied at their frames. They arrive as
// two sources read one after the other give them: each source's in time order, the second's timed among the
// first's. Counter "ns/change": the cost over the changes. Against it, Control/N: the same changes through a plain
// bounded queue applied in arrival order, as the hand-offs did before.
#include "AUTimedChangeQueue.h"
#include "BoundedLockFreeQueue.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr AUAudioFrameCount kFrames = 64;

void TimedChangeQueue_IdleCycle(benchmark::State& state) {
    AUTimedChangeQueue<float> queue(256);
    float applied = 0;
    const auto apply = [&](float v) { applied = v; };
    queue.setRendering(true, apply);
    AUEventSampleTime start = 0;
    for (auto _ : state) {
        queue.beginCycle(start, kFrames, start, apply);
        AUEventSampleTime next = 0;
        benchmark::DoNotOptimize(queue.nextTime(next));
        start += kFrames;
    }
    benchmark::DoNotOptimize(applied);
}

void TimedChangeQueue_Cycle(benchmark::State& state) {
    const auto changes = int(state.range(0));
    AUTimedChangeQueue<float> queue(256);
    float applied = 0;
    const auto apply = [&](float v) { applied += v; };
    queue.setRendering(true, apply);
    AUEventSampleTime start = 0;
    for (auto _ : state) {
        for (int source = 0; source < 2; ++source)
            for (int i = source; i < changes; i += 2)
                queue.submit(start + AUEventSampleTime(i * kFrames / changes), float(i), apply);
        queue.beginCycle(start, kFrames, start, apply);
        for (AUEventSampleTime t = 0; queue.nextTime(t) && t < start + kFrames;) queue.applyUntil(t, apply);
        start += kFrames;
    }
    benchmark::DoNotOptimize(applied);
    state.counters["ns/change"] = benchmark::Counter(double(changes), benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
}

void Control(benchmark::State& state) {
    const auto changes = int(state.range(0));
    BoundedLockFreeQueue<float> queue(256);
    float applied = 0;
    for (auto _ : state) {
        for (int i = 0; i < changes; ++i) queue.push(float(i));
        for (float v = 0; queue.pop(v);) applied += v;
    }
    benchmark::DoNotOptimize(applied);
    state.counters["ns/change"] = benchmark::Counter(double(changes), benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(TimedChangeQueue_IdleCycle);
BENCHMARK(TimedChangeQueue_Cycle)->Arg(1)->Arg(16)->Arg(128);
BENCHMARK(Control)->Arg(1)->Arg(16)->Arg(128);
