#pragma once

// What host validators put a plug-in through, shared by the validator tests of every bundle: block sequences,
// an inconsistent note stream with fuzzed controls, and a check of the output for broken samples. Linked with
// the allocation counter (realtime test binaries only).

#include "AllocationCounter.h"
#include "LV2TestHost.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

namespace LV2Validator {

// Blocks in the order a host hands them: a fixed size, or (0) a size changing every call.
inline std::vector<uint32_t> blockSequence(uint32_t size, std::size_t total, std::mt19937& random) {
    std::vector<uint32_t> blocks;
    std::uniform_int_distribution<uint32_t> any(1, 4096);
    for (std::size_t done = 0; done < total;) {
        const uint32_t block = uint32_t(std::min<std::size_t>(size ? size : any(random), total - done));
        blocks.push_back(block);
        done += block;
    }
    return blocks;
}

struct OutputCheck {
    std::size_t nonFinite = 0, subnormal = 0;
    double peak = 0;
    void add(const float* samples, uint32_t frames) {
        for (uint32_t i = 0; i < frames; ++i) {
            const float s = samples[i];
            if (!std::isfinite(s)) ++nonFinite;
            else if (s != 0 && std::fabs(s) < FLT_MIN) ++subnormal;
            else peak = std::max(peak, double(std::fabs(s)));
        }
    }
};

// A control value a fuzzing host might send: in range mostly, sometimes far out of it or not a number.
inline float fuzzedValue(std::mt19937& random, float minimum, float maximum) {
    std::uniform_int_distribution<int> kind(0, 9);
    switch (kind(random)) {
        case 0: return NAN;
        case 1: return INFINITY;
        case 2: return -INFINITY;
        case 3: return maximum * 1000 + 1;
        case 4: return minimum - 1000;
        case 5: return minimum;
        case 6: return maximum;
        default: return std::uniform_real_distribution<float>(minimum, maximum)(random);
    }
}

struct Run {
    double rate;
    uint32_t blockSize;       // 0: a size changing every call
    uint32_t fuzzFrames = 0;  // controls fuzzed every so many frames; 0: never
    bool pitchWheel = true;   // the stream also moves the pitch wheel
    double seconds = 0.25;
};

// Renders an inconsistent note stream, fuzzing the controls as the run says. Counts allocations in every
// run() after the first.
inline void play(LV2TestHost& host, const Run& run, std::size_t& allocations, OutputCheck& check) {
    const double rate = run.rate;
    const uint32_t blockSize = run.blockSize, fuzzFrames = run.fuzzFrames;
    LV2TestInstance synth(host, rate);
    ASSERT_TRUE(synth.valid());
    std::mt19937 random(uint32_t(rate) ^ blockSize ^ (fuzzFrames << 16));
    const auto blocks = blockSequence(blockSize, std::size_t(rate * run.seconds), random);
    std::vector<float> minimum(synth.controls().size()), maximum(synth.controls().size());
    lilv_plugin_get_port_ranges_float(host.plugin(), minimum.data(), maximum.data(), nullptr);
    std::size_t frame = 0, nextFuzz = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const uint32_t n = blocks[b];
        // Note-off without note-on, repeated note-ons, notes at the first and the last frame.
        switch (b % 4) {
            case 0: synth.noteOff(0, 30); synth.noteOn(0, 40 + int(b % 40)); break;
            case 1: synth.noteOn(n - 1, 40 + int(b % 40)); synth.noteOn(n - 1, 40 + int(b % 40)); break;
            case 2: synth.addMIDI(0, {0x90, 64, 0}); synth.noteOn(n / 2, 100); break;
            default:
                synth.noteOff(n - 1, 100);
                if (run.pitchWheel) synth.addMIDI(0, {0xE0, 0, 64});
                break;
        }
        if (fuzzFrames && frame >= nextFuzz) {
            for (std::size_t p = 3; p < synth.controls().size(); ++p)
                synth.controls()[p] = fuzzedValue(random, minimum[p], maximum[p]);
            nextFuzz = frame + fuzzFrames;
        }
        if (b == 0) {
            synth.runInPlace(n);
        } else {
            AllocationCounter::reset();
            {
                AllocationCounter::Scope counting;
                synth.runInPlace(n);
            }
            allocations += AllocationCounter::count();
        }
        check.add(synth.left(), n);
        check.add(synth.right(), n);
        frame += n;
    }
}

}  // namespace LV2Validator
