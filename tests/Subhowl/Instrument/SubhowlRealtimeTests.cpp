/*
 * Builds an instrument with two samplers, starts eight notes and counts the allocations made while
 * 64 note-offs are issued.
 */
#include "AllocationCounter.h"
#include "SonorixEngineFixture.h"
#include "Subhowl.h"
#include "TunedWaveBundle.h"

// The plug-in ends notes from the host's render thread: a note-off must neither allocate nor wait.
class SubhowlRealtime : public SonorixEngineFixture {
protected:
    void TearDown() override {
        Bundle::unregisterAll();
        SonorixEngineFixture::TearDown();
    }
};

TEST_F(SubhowlRealtime, EndingNotesAllocatesNothing) {
    TunedWaveBundle bundle({{"a NOTE 45.wav", 110, 0.2}, {"b NOTE 33.wav", 55, 0.2}});
    Subhowl instrument;
    ASSERT_EQ(instrument.core()->samplers().size(), 2u);
    // The stops below cover notes 24 to 87, so they meet both these held notes, 30 to 37, and
    // notes that were not started.
    for (int i = 0; i < 8; ++i) instrument.core()->play(uint8_t(30 + i), 100, 0, 0);

    AllocationCounter::reset();
    {
        AllocationCounter::Scope watch;
        for (int i = 0; i < 64; ++i) instrument.stop(uint8_t(24 + i), uint8_t(i % 16), uint64_t(i) * 97);
    }
    EXPECT_EQ(AllocationCounter::count(), 0u);
}
