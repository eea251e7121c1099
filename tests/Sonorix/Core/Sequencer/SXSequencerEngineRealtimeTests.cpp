#include "AllocationCounter.h"
#include "SequencerEngineRig.h"
#include "SonorixEngineFixture.h"

namespace {

using SXSequencerEngineRealtime = SonorixEngineFixture;

// After its first cycle the unit renders without allocating: notes start, end and wrap around a short
// pattern, a new pattern is swapped in, and tempo changes, seeks and note stops are taken.
TEST_F(SXSequencerEngineRealtime, RendersWithoutAllocatingAfterTheFirstCycle) {
    SequencerEngineRig rig;
    auto& unit = *rig.sequencer;
    unit.setLength(0.5);
    unit.addMIDIEvent(0xB0, 1, 1, 0);
    for (int i = 0; i < 8; ++i) unit.addMIDINote(uint8_t(60 + i), 100, i * 0.06, 0.2);
    rig.allocate();
    unit.start();
    ASSERT_EQ(rig.renderSequencer(), noErr);

    std::size_t sent = 0;
    AllocationCounter::reset();
    for (int cycle = 0; cycle < 256; ++cycle) {
        if (cycle == 100) unit.addMIDINote(72, 90, 0.1, 0.3);  // made here, outside the watch
        {
            AllocationCounter::Scope watch;
            if (cycle == 50) unit.setTempo(90);
            if (cycle == 150) unit.seekTo(0.25);
            if (cycle == 200) unit.stopPlayingNotes();
            ASSERT_EQ(rig.renderSequencer(), noErr);
        }
        if (cycle % 16 == 0) sent += rig.received().size();
    }
    EXPECT_EQ(AllocationCounter::count(), 0u);
    EXPECT_GT(sent, 100u);
}

}  // namespace
