/*
 * Renders the guitar processor's audio unit directly, with no engine, and checks that 64 render
 * cycles make no heap allocation. Each cycle changes one parameter, sets the bypass, renders 512
 * frames from a constant input and moves the time stamp on.
 */
#include "AllocationCounter.h"
#include "SXRhinoGuitarProcessor.h"
#include "SXRhinoGuitarProcessorAudioUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The unit pulls, ramps and processes without allocating, with a ramp scheduled before most cycles and the
// bypass switched between them.
TEST(SXRhinoGuitarProcessorRealtime, RenderingWithRampsAllocatesNothing) {
    auto unit = std::make_shared<SXRhinoGuitarProcessorAudioUnit>(SXRhinoGuitarProcessor::ComponentDescription(), 0);
    unit->allocateRenderResources();
    // At 44100 Hz this is about 220 frames, so a ramp would start and end within one 512-frame
    // cycle.
    unit->setRampDuration(0.005);
    auto all = unit->parameterTree()->allParameters();
    std::vector<float> left(512), right(512);
    AudioBufferListStorage out(2);
    const AURenderPullInputBlock pull = [](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount n,
                                           int64_t, AudioBufferList* list) -> OSStatus {
        for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
            std::fill_n(static_cast<float*>(list->mBuffers[c].mData), n, 0.3f);
        return noErr;
    };
    AudioTimeStamp ts;
    ts.mSampleTime = 0;
    AllocationCounter::reset();
    for (int cycle = 0; cycle < 64; ++cycle) {
        // Takes the parameters in turn, writing 0.9 on even cycles and 0.2 on odd ones.
        all[std::size_t(cycle) % all.size()]->setValue(cycle % 2 ? 0.2f : 0.9f);
        unit->setShouldBypassEffect(cycle % 7 == 3);
        out.list()->mBuffers[0] = {1, 512 * 4, cycle % 3 ? left.data() : nullptr};  // sometimes in place
        out.list()->mBuffers[1] = {1, 512 * 4, right.data()};
        AudioUnitRenderActionFlags flags = 0;
        // Created after the parameter and bypass writes, so its lifetime covers the render but not
        // them.
        AllocationCounter::Scope watch;
        ASSERT_EQ(unit->render(&flags, &ts, 512, 0, out.list(), pull), noErr);
        ts.mSampleTime += 512;
    }
    EXPECT_EQ(AllocationCounter::count(), 0u);
}

}  // namespace
