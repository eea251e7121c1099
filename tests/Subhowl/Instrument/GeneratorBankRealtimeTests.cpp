/*
 * Plays a run of notes on a bank with two loaded samplers and checks that the play calls allocate
 * no memory.
 */
#include "AllocationCounter.h"
#include "AudioConstants.h"
#include "GeneratorBank.h"
#include "SonorixEngineFixture.h"
#include "TunedSampleLoader.h"
#include "TunedWaveBundle.h"

// Hosts play the bank from their render thread: a note-on must neither allocate nor wait.
class GeneratorBankRealtime : public SonorixEngineFixture {};

TEST_F(GeneratorBankRealtime, PlayingNotesAllocatesNothing) {
    TunedWaveBundle bundle({{"a NOTE 45.wav", 110, 0.2}, {"b NOTE 33.wav", 55, 0.2}});
    auto bank = GeneratorBank::make();
    ASSERT_EQ(bank->samplers().size(), 2u);
    const auto paths = AudioConstants::soundPaths();
    for (std::size_t i = 0; i < paths.size(); ++i)
        TunedSampleLoader::loadSample(bank->samplers()[i], paths[i], 1, 0.333, 0, 0, 1, 0);

    // Building the bank and loading its waves may allocate, so both come before the watched scope
    // opens.
    AllocationCounter::reset();
    {
        AllocationCounter::Scope watch;
        // Notes run from 24 to 87 over all 16 channels, with velocities from 0 to 126 and offsets
        // up to 63 * 97 = 6111.
        for (int i = 0; i < 64; ++i) bank->play(uint8_t(24 + i), uint8_t(i * 2), uint8_t(i % 16), uint64_t(i) * 97);
    }
    EXPECT_EQ(AllocationCounter::count(), 0u);
}
