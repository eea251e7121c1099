// File processing on a compressed source: reversing a 10-minute stereo M4A (made here) against extracting the whole
// of it, extracted(0, 0), from the same file in the same run. Both decode the file and write a CAF file of the same
// length; extraction reads in order, so it is one decode and one write, and reversal should stay within a small
// multiple of it whatever the file's length, not grow with the square of the length.
#include "AudioTestFiles.h"
#include "FileManager.h"
#include "LongAudioFiles.h"
#include "SXAudioFile.h"
#include "SXSettings.h"

#include <benchmark/benchmark.h>

#include <functional>

// Named: the benchmarks are compiled together, a folder to a unit.
namespace AudioFileProcessingBench {

namespace fs = std::filesystem;
using Base = SXAudioFile::BaseDirectory;

constexpr double kSeconds = 600;

// The source, made once for every benchmark of this file: ten minutes of two tones, stereo at 44.1 kHz.
struct CompressedSource {
    AudioTestFiles::ScratchFolder folder{"processing-bench"};
    fs::path m4a = folder / "ten-minutes.m4a";
    CompressedSource() {
        SXSettings::setEnableLogging(false);
        FileManager::defaultManager().setRootForTesting(folder.path);
        LongAudioFiles::writeLongAAC(m4a, 44100, 2, int64_t(44100 * kSeconds));
    }
    ~CompressedSource() { FileManager::defaultManager().setRootForTesting(std::nullopt); }
    static CompressedSource& shared() {
        static CompressedSource source;
        return source;
    }
};

void measure(benchmark::State& state, const std::function<std::shared_ptr<SXAudioFile>(SXAudioFile&)>& operation) {
    auto& source = CompressedSource::shared();
    for (auto _ : state) {
        state.PauseTiming();
        auto file = SXAudioFile::makeForReading(source.m4a);  // opened as a caller would have it, not counted
        state.ResumeTiming();
        auto result = operation(*file);
        benchmark::DoNotOptimize(result->length());
    }
    state.counters["xRealTime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void Processing_ExtractWholeM4A(benchmark::State& state) {
    measure(state, [](SXAudioFile& f) { return f.extracted(0, 0, Base::temp, "extracted"); });
}

void Processing_ReverseM4A(benchmark::State& state) {
    measure(state, [](SXAudioFile& f) { return f.reversed(Base::temp, "reversed"); });
}

}  // namespace AudioFileProcessingBench

using AudioFileProcessingBench::Processing_ExtractWholeM4A;
using AudioFileProcessingBench::Processing_ReverseM4A;

BENCHMARK(Processing_ExtractWholeM4A)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(Processing_ReverseM4A)->Unit(benchmark::kSecond)->UseRealTime();
