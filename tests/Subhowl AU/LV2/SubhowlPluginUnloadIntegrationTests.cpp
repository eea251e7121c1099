// The instrument's library loaded and closed again and again, as plug-in scanners and hosts that reopen a
// session do: lilv closes the library whenever its last instance is freed. With a JACK server running (started
// by scripts/run-tests.sh, named in JACK_DEFAULT_SERVER) and another client of it adding and removing ports
// all along, the host neither crashes nor grows.
//
// The cycle counts suit a run on two cores; SX_LONG_HOST_CYCLES=1 runs the long form (3,000 bare cycles, then
// 2,000 bare cycles and 2,000 full lifecycles measured), which takes minutes.
#include "BuildTreePaths.h"
#include "JackPortChurner.h"
#include "LV2TestHost.h"
#include "SubhowlInterfaceHome.h"
#include "SubhowlURI.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool longForm() {
    const char* value = std::getenv("SX_LONG_HOST_CYCLES");
    return value && *value && std::string(value) != "0";
}

// The host's resident size in bytes, with the allocator's free memory handed back first: what stays is memory
// still held, not the allocator's cache.
long residentBytes() {
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

class SubhowlPluginUnload : public ::testing::Test {
protected:
    // The preset list the instances read, and what they offer hosts, in a home of the test's own.
    static void SetUpTestSuite() { SubhowlInterfaceHome::make(); }
    static void TearDownTestSuite() { SubhowlInterfaceHome::remove(); }
    void SetUp() override {
        ASSERT_TRUE(churner.running()) << "no JACK server: run through scripts/run-tests.sh";
        ASSERT_NE(host.plugin(), nullptr) << "bundle not found in " << SX_SUBHOWL_BUNDLE;
    }

    // Load, instantiate, free and (by lilv) unload.
    void bareCycle() {
        LV2TestInstance synth(host, 48000);
        ASSERT_TRUE(synth.valid());
        synth.run(64);
    }
    // A session's whole life: made, restored, automated, played, saved, freed.
    void fullLifecycle(const LilvState* session) {
        LV2TestInstance synth(host, 44100);
        ASSERT_TRUE(synth.valid());
        synth.restore(session);
        synth.setControl("subhowlcutoff", 0.4f);
        synth.noteOn(0, 36, 110);
        synth.addMIDI(100, {0xB0, 1, 64});
        synth.render(2048, 512);
        LilvState* saved = synth.save();
        ASSERT_NE(saved, nullptr);
        lilv_state_free(saved);
    }
    LilvState* someSession() {
        LV2TestInstance original(host, 44100);
        original.setControl("subhowlwaveform", 2);
        original.setControl("subhowlvolumeControl", 0.5f);
        original.run(64);
        return original.save();
    }

    JackPortChurner churner;
    LV2TestHost host{SX_SUBHOWL_BUNDLE, kSubhowlURI};
};

TEST_F(SubhowlPluginUnload, RepeatedLoadsAndLifecyclesNeitherCrashNorGrowTheHost) {
    // Short, each count still shows a leak of a few KiB a load well beyond the allowance.
    const int crashCycles = longForm() ? 3000 : 100;
    const int measuredCycles = longForm() ? 2000 : 150;
    const int lifecycles = longForm() ? 2000 : 100;
    constexpr long allowedGrowth = 2L << 20;

    for (int cycle = 0; cycle < crashCycles; ++cycle) {
        bareCycle();
        if (HasFatalFailure()) return;
    }

    const long bareStart = residentBytes();
    for (int cycle = 0; cycle < measuredCycles; ++cycle) bareCycle();
    const long bareGrowth = residentBytes() - bareStart;

    LilvState* session = someSession();
    ASSERT_NE(session, nullptr);
    for (int cycle = 0; cycle < 20; ++cycle) fullLifecycle(session);  // warm-up of what a session touches
    const long lifeStart = residentBytes();
    for (int cycle = 0; cycle < lifecycles; ++cycle) fullLifecycle(session);
    const long lifeGrowth = residentBytes() - lifeStart;
    lilv_state_free(session);

    RecordProperty("bare_cycle_growth_kib", std::to_string(bareGrowth / 1024));
    RecordProperty("lifecycle_growth_kib", std::to_string(lifeGrowth / 1024));
    EXPECT_LT(bareGrowth, allowedGrowth) << measuredCycles << " load cycles grew the host by " << bareGrowth / 1024
                                         << " KiB";
    EXPECT_LT(lifeGrowth, allowedGrowth) << lifecycles << " lifecycles grew the host by " << lifeGrowth / 1024
                                         << " KiB";
    EXPECT_GT(churner.changes(), 10u) << "the other client changed its ports all along";
}

}  // namespace
