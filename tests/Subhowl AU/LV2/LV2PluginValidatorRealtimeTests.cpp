// What host validators put a plug-in through, on the test instrument's bundle loaded with lilv: odd block
// sizes and rates, inconsistent note streams, fuzzed and broken control values, and no allocation in run().
#include "LV2ValidatorRun.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

namespace {

using namespace LV2Validator;

class LV2PluginValidatorTest : public ::testing::Test {
protected:
    LV2TestHost host;
    void SetUp() override { ASSERT_NE(host.plugin(), nullptr); }
    void play(double rate, uint32_t blockSize, uint32_t fuzzFrames, std::size_t& allocations, OutputCheck& check) {
        LV2Validator::play(host, {rate, blockSize, fuzzFrames}, allocations, check);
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
