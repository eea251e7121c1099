#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

// Long sound files the tests make quickly, written a chunk at a time (never whole in memory), and what the
// process holds while they are played or processed.
namespace LongAudioFiles {

// The 16-bit sample of a frame and channel of the pattern files: never 0, different from its neighbours, so
// that where a sample came from (and whether it came at all) shows in its value.
int16_t patternSample(int64_t frame, uint32_t channel);
inline float patternValue(int64_t frame, uint32_t channel) { return float(patternSample(frame, channel)) / 32768.0f; }

// A 16-bit WAV file of the pattern.
void writePatternWav(const std::filesystem::path& path, double sampleRate, uint32_t channels, int64_t frames);
// A 16-bit WAV file whose header announces `frames` frames and whose data is sparse on disk (silence), but for
// the pattern in the first and the last `markedFrames` frames.
void writeSparseWav(const std::filesystem::path& path, double sampleRate, uint32_t channels, int64_t frames,
                    int64_t markedFrames);
// An AAC file (M4A) of a two-tone signal, encoded a chunk at a time.
void writeLongAAC(const std::filesystem::path& path, double sampleRate, uint32_t channels, int64_t frames);

// The tests that run for minutes (an hour of audio, files past a gigabyte) run only when SX_LONG_TESTS is set.
bool longTestsEnabled();

// The process's resident memory. The peak can be set back to what is resident now, so that a test measures its
// own. Under a sanitizer the process's memory is mostly the sanitizer's (shadow memory, quarantined blocks): it
// says nothing about the code's working set there.
struct ResidentMemory {
    static bool meaningful();
    static std::size_t currentBytes();
    static std::size_t peakBytes();
    // How far the peak rose above `before` (what was resident as a test began): none when it stayed below, as it may
    // by a little in a process of many threads, whose pages the kernel counts a thread at a time.
    static std::size_t peakGrowthSince(std::size_t before) {
        const std::size_t peak = peakBytes();
        return peak > before ? peak - before : 0;
    }
    // False when the kernel does not let the peak be set back.
    static bool resetPeak();
};

}  // namespace LongAudioFiles
