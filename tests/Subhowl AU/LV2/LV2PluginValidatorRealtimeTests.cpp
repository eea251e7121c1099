// What host validators put a plug-in through, on the test instrument's bundle loaded with lilv: odd block
// sizes and rates, inconsistent note streams, fuzzed and broken control values, and no allocation in run().
#include "AllocationCounter.h"
#include "LV2TestHost.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

namespace {

// Blocks in the order a host hands them: a fixed size, or (0) a size changing every call.
std::vector<uint32_t> blockSequence(uint32_t size, std::size_t total, std::mt19937& random) {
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
float fuzzedValue(std::mt19937& random, float minimum, float maximum) {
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

class LV2PluginValidatorTest : public ::testing::Test {
protected:
    LV2TestHost host;
    void SetUp() override { ASSERT_NE(host.plugin(), nullptr); }

    // Renders `seconds` of an inconsistent note stream, fuzzing the controls every `fuzzFrames` frames (0: never).
    // Counts allocations in every run() after the first.
    void play(double rate, uint32_t blockSize, uint32_t fuzzFrames, std::size_t& allocations, OutputCheck& check) {
        LV2TestInstance synth(host, rate);
        ASSERT_TRUE(synth.valid());
        std::mt19937 random(uint32_t(rate) ^ blockSize ^ (fuzzFrames << 16));
        const auto blocks = blockSequence(blockSize, std::size_t(rate / 4), random);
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
                default: synth.noteOff(n - 1, 100); synth.addMIDI(0, {0xE0, 0, 64}); break;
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
};

}  // namespace

TEST_F(LV2PluginValidatorTest, BlockSizesAndRatesKeepTheOutputCleanWithoutAllocating) {
    for (double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0}) {
        for (uint32_t block : {1u, 2u, 3u, 64u, 1000u, 4096u, 0u}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, block " << block);
            std::size_t allocations = 0;
            OutputCheck check;
            play(rate, block, 0, allocations, check);
            EXPECT_EQ(allocations, 0u);
            EXPECT_EQ(check.nonFinite, 0u);
            EXPECT_EQ(check.subnormal, 0u);
            EXPECT_GT(check.peak, 0.01);
            EXPECT_LE(check.peak, 1.0);
        }
    }
}

TEST_F(LV2PluginValidatorTest, FuzzedAndBrokenControlValuesKeepTheOutputClean) {
    for (uint32_t fuzz : {1u, 10u, 100u}) {
        for (uint32_t block : {1u, 64u, 0u}) {
            SCOPED_TRACE(testing::Message() << "fuzz every " << fuzz << ", block " << block);
            std::size_t allocations = 0;
            OutputCheck check;
            play(48000, block, fuzz, allocations, check);
            EXPECT_EQ(allocations, 0u);
            EXPECT_EQ(check.nonFinite, 0u);
            EXPECT_EQ(check.subnormal, 0u);
            EXPECT_LE(check.peak, 2.0);
        }
    }
}

TEST_F(LV2PluginValidatorTest, EveryParameterAtItsBoundsSounds) {
    std::vector<float> minimum(5), maximum(5);
    lilv_plugin_get_port_ranges_float(host.plugin(), minimum.data(), maximum.data(), nullptr);
    for (bool atMaximum : {false, true}) {
        for (uint32_t port = 3; port < 5; ++port) {
            SCOPED_TRACE(testing::Message() << "port " << port << (atMaximum ? " max" : " min"));
            LV2TestInstance synth(host, 44100);
            synth.controls()[port] = atMaximum ? maximum[port] : minimum[port];
            synth.noteOn(0, 60);
            OutputCheck check;
            for (int b = 0; b < 40; ++b) {
                synth.runInPlace(512);
                check.add(synth.left(), 512);
            }
            EXPECT_EQ(check.nonFinite + check.subnormal, 0u);
            const bool muted = port == 3 && !atMaximum;  // gain at its minimum
            if (muted) {
                EXPECT_EQ(check.peak, 0.0);
            } else {
                EXPECT_GT(check.peak, 0.01);
            }
        }
    }
}

// The plug-in's library is loaded by lilv: its allocations must reach the counter for the checks above to
// mean anything. Saving state allocates (the state's text) and must be seen.
TEST_F(LV2PluginValidatorTest, TheCounterSeesThePluginsOwnAllocations) {
    LV2TestInstance synth(host, 48000);
    const auto* state = synth.stateInterface();
    ASSERT_NE(state, nullptr);
    auto store = [](LV2_State_Handle, uint32_t, const void*, size_t, uint32_t, uint32_t) -> LV2_State_Status {
        return LV2_STATE_SUCCESS;
    };
    AllocationCounter::reset();
    {
        AllocationCounter::Scope counting;
        EXPECT_EQ(state->save(synth.handle(), store, nullptr, 0, nullptr), LV2_STATE_SUCCESS);
    }
    EXPECT_GT(AllocationCounter::count(), 0u);
}
