// What host validators put a plug-in through, on the instrument's own bundle: odd block sizes and rates,
// inconsistent note streams, every parameter at its bounds, fuzzed and broken control values, broken state,
// and what run() allocates.
#include "BuildTreePaths.h"
#include "LV2ValidatorRun.h"
#include "SubhowlInterfaceHome.h"
#include "SubhowlURI.h"
#include "SubhowlValidatorEvents.h"

#include <gtest/gtest.h>

using namespace LV2Validator;
using SubhowlValidatorEvents::kFirstControl;

namespace {

class SubhowlPluginValidatorTest : public ::testing::Test {
protected:
    // The preset list the instances read, and what they offer hosts, in a home of the test's own.
    static void SetUpTestSuite() { SubhowlInterfaceHome::make(); }
    static void TearDownTestSuite() { SubhowlInterfaceHome::remove(); }
    LV2TestHost host{SX_SUBHOWL_BUNDLE, kSubhowlURI};
    void SetUp() override { ASSERT_NE(host.plugin(), nullptr) << "bundle not found in " << SX_SUBHOWL_BUNDLE; }
};

}  // namespace

TEST_F(SubhowlPluginValidatorTest, BlockSizesAndRatesKeepTheOutputCleanWithoutAllocating) {
    for (double rate : {8000.0, 11025.0, 12000.0, 16000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0,
                        384000.0}) {
        for (uint32_t block : {1u, 2u, 3u, 64u, 1000u, 4096u, 0u}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, block " << block);
            std::size_t allocations = 0;
            OutputCheck check;
            play(host, {rate, block, 0}, allocations, check);
            EXPECT_EQ(allocations, 0u);
            EXPECT_EQ(check.nonFinite, 0u);
            EXPECT_EQ(check.subnormal, 0u);
            // Heard; at one-frame blocks every note lasts a frame or two, and only its onset sounds (quietest at
            // the highest rates, where those frames are the shortest).
            EXPECT_GT(check.peak, block == 1 ? 0.005 : 0.01);
            EXPECT_LE(check.peak, 4.0);
        }
    }
}

TEST_F(SubhowlPluginValidatorTest, FuzzedAndBrokenControlValuesKeepTheOutputClean) {
    for (uint32_t fuzz : {1u, 10u, 100u}) {
        for (uint32_t block : {1u, 64u, 0u}) {
            SCOPED_TRACE(testing::Message() << "fuzz every " << fuzz << ", block " << block);
            std::size_t allocations = 0;
            OutputCheck check;
            play(host, {48000, block, fuzz, true}, allocations, check);
            EXPECT_EQ(check.nonFinite, 0u);
            EXPECT_EQ(check.subnormal, 0u);
            EXPECT_EQ(allocations, 0u);
            // Loud (resonance and distortion at random settings ring above full scale) but never running away.
            EXPECT_LE(check.peak, 32.0);
        }
    }
}

TEST_F(SubhowlPluginValidatorTest, EveryParameterAtItsBoundsKeepsTheOutputClean) {
    const uint32_t ports = lilv_plugin_get_num_ports(host.plugin());
    std::vector<float> minimum(ports), maximum(ports);
    lilv_plugin_get_port_ranges_float(host.plugin(), minimum.data(), maximum.data(), nullptr);
    for (bool atMaximum : {false, true}) {
        for (uint32_t port = kFirstControl; port < ports; ++port) {
            SCOPED_TRACE(testing::Message() << "port " << port << (atMaximum ? " max" : " min"));
            LV2TestInstance synth(host, 44100);
            synth.controls()[port] = atMaximum ? maximum[port] : minimum[port];
            synth.noteOn(0, 36);
            OutputCheck check;
            for (int b = 0; b < 40; ++b) {
                synth.runInPlace(512);
                check.add(synth.left(), 512);
                check.add(synth.right(), 512);
            }
            EXPECT_EQ(check.nonFinite + check.subnormal, 0u);
            EXPECT_LE(check.peak, 8.0);
            const bool muted = port == kFirstControl && !atMaximum;  // the volume at its minimum
            if (!muted) {
                EXPECT_GT(check.peak, 1e-3);
            }
        }
    }
}

TEST_F(SubhowlPluginValidatorTest, EmptyAndRandomStateIsRefusedAndTheInstrumentPlaysOn) {
    std::string random(300, '\0');
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = char((i * 7919 + 13) % 251 + 1);
    struct Property {
        std::string body;
        uint32_t size;
        LV2_URID key, type;
    };
    const LV2_URID fullState = host.map((host.pluginURI() + "#fullState").c_str());
    const LV2_URID preset = host.map((host.pluginURI() + "#preset").c_str());
    const LV2_URID text = host.map(LV2_ATOM__String);
    for (const Property& property : {Property{"", 1, fullState, text}, Property{random, uint32_t(random.size()), fullState, text},
                                     Property{"[1, 2, 3]", 10, fullState, text},
                                     Property{random, 4, fullState, host.map(LV2_ATOM__Int)},
                                     Property{random, uint32_t(random.size()), preset, text},
                                     Property{"[1, 2, 3]", 10, preset, text}, Property{"{}", 3, preset, text}}) {
        SCOPED_TRACE(property.body.substr(0, 20));
        LV2TestInstance synth(host, 48000);
        auto retrieve = [](LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                           uint32_t* flags) -> const void* {
            auto* p = static_cast<const Property*>(handle);
            if (key != p->key) return nullptr;
            *size = p->size;
            *type = p->type;
            *flags = LV2_STATE_IS_POD;
            return p->body.data();
        };
        EXPECT_NE(synth.stateInterface()->restore(synth.handle(), retrieve, const_cast<Property*>(&property), 0,
                                                  nullptr),
                  LV2_STATE_SUCCESS);
        synth.noteOn(0, 36);
        OutputCheck check;
        for (int b = 0; b < 20; ++b) {
            synth.runInPlace(512);
            check.add(synth.left(), 512);
        }
        EXPECT_EQ(check.nonFinite + check.subnormal, 0u);
        EXPECT_GT(check.peak, 1e-3);
    }
}

// Every kind of host event: run() neither allocates nor locks once warmed up.
TEST_F(SubhowlPluginValidatorTest, RunNeitherAllocatesNorLocksForAnyEvent) {
    LV2TestInstance synth(host, 48000);
    synth.noteOn(0, 36);
    for (int b = 0; b < 8; ++b) synth.runInPlace(256);
    for (const auto& change : SubhowlValidatorEvents::changes(synth)) {
        SCOPED_TRACE(change.name);
        change.prepare();
        synth.runInPlace(256);  // the first call with this kind of event
        std::size_t locks = 0;
        const std::size_t allocations = SubhowlValidatorEvents::allocationsOfOneRun(synth, change.prepare, &locks);
        EXPECT_EQ(allocations, 0u);
        if (LockCounter::countsLocks()) { EXPECT_EQ(locks, 0u); }
    }
}
