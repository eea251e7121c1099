// What a further instance of the plug-in costs in memory: the waves are read-only, so instances in one process
// share them, and each instance after the first adds only its own voices, buffers and state.
#include "BuildTreePaths.h"
#include "LV2TestHost.h"
#include "SubhowlInterfaceHome.h"
#include "SubhowlURI.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <vector>

namespace {

constexpr double kPluginRate = 48000;
constexpr int kInstances = 16;
constexpr double kMegabyte = 1024.0 * 1024.0;
constexpr double kMostPerFurtherInstance = 3 * kMegabyte;

// The process's resident size in bytes, from the kernel's page counts.
double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long sizePages = 0, residentPages = 0;
    statm >> sizePages >> residentPages;
    return double(residentPages) * double(sysconf(_SC_PAGESIZE));
}

}  // namespace

// Most of what a further instance costs: the samplers' voices, the event queues' pages that the cycles' events
// touch, the decimators' delay lines, the parameter trees and the test host's own buffers (about 190 KB).
// Each instance first plays for a second, then through a long session's stream of notes and control changes:
// a queue is a ring, so steady traffic passes every slot it has, and only a queue sized by what its unit can
// receive keeps that cost small.
class SubhowlPluginMemory : public ::testing::Test {
protected:
    // The preset list the instances read, and what they offer hosts, in a home of the test's own.
    static void SetUpTestSuite() { SubhowlInterfaceHome::make(); }
    static void TearDownTestSuite() { SubhowlInterfaceHome::remove(); }
};

TEST_F(SubhowlPluginMemory, FurtherInstancesShareTheWaves) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory makes the resident size meaningless";
#endif
    LV2TestHost host{SX_SUBHOWL_BUNDLE, kSubhowlURI};
    std::vector<std::unique_ptr<LV2TestInstance>> synths;
    // Each instance plays a note for a second, so that its voices, buffers and delay lines (written all round in
    // half a second) are touched, not just reserved.
    auto addInstance = [&] {
        synths.push_back(std::make_unique<LV2TestInstance>(host, kPluginRate));
        ASSERT_TRUE(synths.back()->valid());
        synths.back()->noteOn(0, 36);
        synths.back()->render(std::size_t(kPluginRate));
    };
    // Short cycles, each with a note starting or ending and three controls moving: more events than any
    // queue on the way has slots.
    auto playLongSession = [](LV2TestInstance& synth) {
        constexpr int kCycles = 8192;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            const bool even = cycle % 2 == 0;
            if (even) synth.noteOn(cycle % 64, uint8_t(36 + cycle % 24));
            else synth.noteOff(cycle % 64, uint8_t(36 + (cycle - 1) % 24));
            synth.setControl("subhowlcutoff", even ? 0.3f : 0.35f);
            synth.setControl("subhowlresonance", even ? 0.6f : 0.5f);
            synth.setControl("subhowldistortAmount", even ? 0.7f : 0.6f);
            synth.runInPlace(64);
        }
    };
    addInstance();
    playLongSession(*synths.front());
    const double afterFirst = residentBytes();
    for (int i = 1; i < kInstances; ++i) addInstance();
    const double shortPerInstance = (residentBytes() - afterFirst) / (kInstances - 1);
    for (int i = 1; i < kInstances; ++i) playLongSession(*synths[std::size_t(i)]);
    const double longPerInstance = (residentBytes() - afterFirst) / (kInstances - 1);
    RecordProperty("bytesPerFurtherInstance", std::to_string(shortPerInstance));
    RecordProperty("bytesPerFurtherInstanceAfterALongSession", std::to_string(longPerInstance));
    EXPECT_LE(shortPerInstance, kMostPerFurtherInstance)
        << "each further instance costs " << shortPerInstance / kMegabyte << " MB";
    EXPECT_LE(longPerInstance, kMostPerFurtherInstance)
        << "after a long session each further instance costs " << longPerInstance / kMegabyte << " MB";
}
