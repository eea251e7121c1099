#include "SXFrequencyTracker.h"

#include "AudioComponentDescriptions.h"
#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <cmath>
#include <memory>

namespace {

using namespace SignalAnalysis;
using SXFrequencyTrackerTest = SonorixEngineFixture;

// The one tracker hears both channels in turn: the node reports the unit's frequency times the two channels
// and its amplitude halved. Before its first analysis it reports 100 Hz (200 from the node); stopped, both read
// 0 once it has rendered, and the audio still passes.
TEST_F(SXFrequencyTrackerTest, TracksThroughTheChainAndReportsPerChannel) {
    OfflineChainRig rig;
    auto tracker = SXFrequencyTracker::make(rig.source(0.5f, 440));
    ASSERT_TRUE(tracker->internalAU());
    EXPECT_EQ(SXFrequencyTracker::ComponentDescription().componentSubType, fourCC("ptrk"));
    EXPECT_EQ(tracker->internalAU()->componentName(), "Local SXFrequencyTracker");
    EXPECT_EQ(tracker->frequency(), 0.0);
    rig.play(tracker);
    const auto first = rig.render(512);
    EXPECT_EQ(tracker->frequency(), 200.0);
    EXPECT_NEAR(peak(first), 0.5, 1e-3);
    rig.render(4096 * 3);
    EXPECT_NEAR(tracker->frequency(), 440.0, 4.4);
    EXPECT_FLOAT_EQ(float(tracker->amplitude()), tracker->internalAU()->amplitude() / 2);
    EXPECT_GT(tracker->amplitude(), 0.0);

    tracker->stop();
    EXPECT_FALSE(tracker->isStarted());
    const auto passed = rig.render(1);
    EXPECT_EQ(tracker->frequency(), 0.0);
    EXPECT_EQ(tracker->amplitude(), 0.0);
    EXPECT_NE(passed[0], 0.0f);
}

// Sines over four octaves are tracked within 1 %.
TEST_F(SXFrequencyTrackerTest, TracksSinesFrom110To1760HzWithinOnePercent) {
    for (double hz : {110.0, 220.0, 440.0, 880.0, 1760.0}) {
        SonorixEngineFixture::TearDown();
        SonorixEngineFixture::SetUp();
        OfflineChainRig rig;
        auto tracker = SXFrequencyTracker::make(rig.source(0.5f, float(hz)));
        rig.play(tracker);
        rig.render(4096 * 4);
        EXPECT_NEAR(tracker->frequency(), hz, hz * 0.01) << hz;
    }
}

// A hop or peak count the tracker cannot work with is refused with a log line, the previous value kept; a
// valid one takes effect at the next allocation.
TEST_F(SXFrequencyTrackerTest, RefusesHopsAndPeakCountsItCannotWorkWith) {
    struct Case {
        int64_t hop, peaks;
        int32_t keptHop, keptPeaks;
        bool refused;
    };
    const Case cases[] = {{1024, 10, 1024, 10, false}, {1000, 20, 4096, 20, true}, {8192, 20, 4096, 20, true},
                          {512, 0, 512, 20, true},     {512, 101, 512, 20, true},  {-1, 5000000000, 4096, 20, true}};
    for (const Case& c : cases) {
        capture.clear();
        auto tracker = SXFrequencyTracker::make(nullptr, c.hop, c.peaks);
        const auto& kernel = tracker->internalAU()->kernel();
        EXPECT_EQ(kernel.hopSize(), c.keptHop) << c.hop;
        EXPECT_EQ(kernel.peakCount(), c.keptPeaks) << c.peaks;
        EXPECT_EQ(logged("refused"), c.refused) << c.hop << " / " << c.peaks;
        EXPECT_EQ(kernel.tracker()->hopsize, 4096);  // made at set-up, before the values came
    }
}

}  // namespace
