#pragma once

// Benchmark steps timed in the calling thread's CPU time, so that other work on the machine does not skew a
// comparison made in the same run.

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

inline double threadMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Runs `step` while the benchmark runs; returns CPU microseconds per step, also shown as the counter `counter`.
template <typename Step>
double measureThreadTime(benchmark::State& state, const std::string& counter, Step step) {
    const double start = threadMicroseconds();
    for (auto _ : state) step();
    const double perStep = (threadMicroseconds() - start) / double(state.iterations());
    state.counters[counter] = perStep;
    return perStep;
}
