// Cost of our stack-language interpreter per frame, against the same computation written in C++ in the same
// run: the operation nodes' worked program (abs of mtof of parameter 0, through the shared table, duplicated)
// and a 20-word program. Each iteration runs 512 frames, as one render call of the nodes does.

#include "sporth.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// One compute pass makes one frame, so an iteration makes 512 of them and the item rate reads as
// frames per second.
constexpr int kFrames = 512;

// The table has two slots: slot 0 takes parameter 0 and slot 1 its mtof. The closing dup leaves
// two floats for the caller to pop.
const char* const kWorkedProgram =
    "\"sx\" \"0 0 \" gen_vals \n \n(0 p)  0 \"sx\" tset\n \n0 \"sx\" tget mtof  1 \"sx\" tset\n \n"
    "1 \"sx\" tget abs  \n dup ";
// Twenty words and numbers: ((14 p) * 0.5 + (0 p)), abs, + 60, mtof, * 0.001, frac, * 2, - 1, * (1 p), dup.
const char* const kTwentyWordProgram = "(14 p) 0.5 * (0 p) + abs 60 + mtof 0.001 * frac 2 * 1 - (1 p) * dup";

// Owns the library data and the parsed program. pd.sp has to be set before the program runs, and
// the INIT pass has to precede the first COMPUTE pass, since it prepares the state the words work
// on.
struct Interpreter {
    explicit Interpreter(const char* program) {
        sp_create(&sp);
        plumber_register(&pd);
        plumber_init(&pd);
        pd.sp = sp;
        plumber_parse_string(&pd, program);
        plumber_compute(&pd, PLUMBER_INIT);
    }
    ~Interpreter() {
        // The program goes first, while the library data that pd.sp points to still exists.
        plumber_clean(&pd);
        sp_destroy(&sp);
    }
    sp_data* sp = nullptr;
    plumber_data pd{};
};

// Note 69 gives 440 and 12 notes more double it, so 81 gives 880.
float mtof(float note) { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }

void Sporth_WorkedProgram_Interpreted(benchmark::State& state) {
    Interpreter sporth(kWorkedProgram);
    float sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            sporth.pd.p[0] = float(i % 128);
            plumber_compute(&sporth.pd, PLUMBER_COMPUTE);
            // Pops both copies left by dup; with one left behind, the stack would grow by a value
            // each frame.
            sum += sporth_stack_pop_float(sporth.pd.stack);
            sum += sporth_stack_pop_float(sporth.pd.stack);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(Sporth_WorkedProgram_Interpreted);

void Sporth_WorkedProgram_Cpp(benchmark::State& state) {
    float table[2] = {};
    float sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            // Forces both table writes to happen, so the compiler cannot reduce the table to a
            // register value.
            benchmark::DoNotOptimize(table[0] = float(i % 128));
            benchmark::DoNotOptimize(table[1] = mtof(table[0]));
            const float value = std::fabs(table[1]);
            sum += value + value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(Sporth_WorkedProgram_Cpp);

void Sporth_TwentyWords_Interpreted(benchmark::State& state) {
    Interpreter sporth(kTwentyWordProgram);
    sporth.pd.p[1] = 0.5f;
    float sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            sporth.pd.p[14] = float(i) / kFrames;
            sporth.pd.p[0] = float(i % 7);
            plumber_compute(&sporth.pd, PLUMBER_COMPUTE);
            sum += sporth_stack_pop_float(sporth.pd.stack);
            sum += sporth_stack_pop_float(sporth.pd.stack);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(Sporth_TwentyWords_Interpreted);

void Sporth_TwentyWords_Cpp(benchmark::State& state) {
    float p1 = 0.5f;
    // Hides the constant, so the multiplication by p1 stays in the loop.
    benchmark::DoNotOptimize(p1);
    float sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            const float in = float(i) / kFrames;
            const float p0 = float(i % 7);
            // At i = 256, in is 0.5 and p0 is 4: 0.25 + 4 + 60 = 64.25, whose mtof is about 334.4,
            // so a is about 0.334 and value about -0.166.
            const float a = mtof(std::fabs(in * 0.5f + p0) + 60.0f) * 0.001f;
            const float value = ((a - std::floor(a)) * 2.0f - 1.0f) * p1;
            sum += value + value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(Sporth_TwentyWords_Cpp);

}  // namespace
