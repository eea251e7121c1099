#include "SXFader.h"

#include "AllocationCounter.h"
#include "OfflineChainRig.h"
#include "RealtimeRenderLoop.h"
#include "SXRenderTap.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

namespace {

using SXFaderRealtime = SonorixEngineFixture;

// After its first cycle the fader renders without allocating while its automation schedules points (due ones,
// late ones and a full list walked every frame), direct gain changes go through the hand-off, the shape and the
// switches change, and a render tap and the automation's timeline tap are called around every render.
TEST_F(SXFaderRealtime, TheFaderItsAutomationAndTapsRenderWithoutAllocating) {
    OfflineChainRig rig;
    auto fader = SXFader::make(rig.source(0.5f, 220), 0.5);
    int notified = 0;
    auto tap = SXRenderTap::makeWithNode(
        fader->avAudioUnit(),
        [&](AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*) { ++notified; });
    ASSERT_TRUE(tap);
    SXManager::setOutput(fader);
    RealtimeRenderLoop loop(SXManager::engine(), SXSettings::audioFormat());
    ASSERT_EQ(loop.renderOnce(), AVAudioEngineManualRenderingStatus::success);

    auto* automation = fader->parameterAutomation();
    for (int i = 0; i < 600; ++i)
        fader->addAutomationPoint(0.25 + 0.001 * i, 64 * i, 0, 256, i % 3 ? std::nullopt : std::optional(1.5), 0.25);
    fader->startAutomation(nullptr, nullptr);
    AllocationCounter::reset();
    for (int cycle = 0; cycle < 96; ++cycle) {
        if (cycle % 8 == 0) fader->setGain(cycle % 16 ? 0.3 : 0.7);
        if (cycle == 40) fader->setMixToMono(true);
        if (cycle == 60) fader->setFlipStereo(true);
        if (cycle == 70) fader->stop();
        if (cycle == 80) fader->start();
        AllocationCounter::Scope watch;
        ASSERT_EQ(loop.renderOnce(), AVAudioEngineManualRenderingStatus::success);
    }
    EXPECT_EQ(AllocationCounter::count(), 0u);
    EXPECT_EQ(notified, 2 * 97);
    EXPECT_TRUE(automation->point(599).triggered);
}

}  // namespace
