/*
 * Runs small Sporth programs in a generator node and checks the frames they produce. A program
 * works on a stack once for each frame, and the values it leaves become the output channels, so a
 * stereo program must leave two. Parameters reach it as numbered registers, and values written to
 * them come back through parameters(). The tests render the unit directly, without an engine
 * chain, and change programs, registers and triggers between render calls, or during them in the
 * thread test.
 */
#include "SXOperationGenerator.h"

#include "AudioComponentDescriptions.h"
#include "OperationUnitRender.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using SXOperationGeneratorTest = SonorixEngineFixture;
using SXOperationGeneratorThreadTest = SonorixEngineFixture;

// Compares exactly, which works because the expected constants are exact in binary. It is also
// true for an empty vector, so the caller has to render at least one frame.
bool allEqual(const std::vector<float>& samples, float value) {
    return std::all_of(samples.begin(), samples.end(), [value](float s) { return s == value; });
}

// Makes a word that pops one float and pushes half of it, so the depth of the stack does not
// change. A program calls it by its name with an underscore in front, followed by fe.
std::shared_ptr<SXCustomUgen> halving(const std::string& name) {
    return SXCustomUgen::make(name, "f", {}, [](SXCustomUgen&, SXSporthStack& stack, std::any&) {
        stack.pushFloat(stack.popFloat() / 2);
    });
}

}  // namespace

TEST_F(SXOperationGeneratorTest, TheGeneratorStartsStoppedAndSilentAndRunsItsProgramOnceStarted) {
    auto generator = SXOperationGenerator::make("440 0.5 sine dup");
    ASSERT_TRUE(generator->internalAU());
    EXPECT_EQ(generator->internalAU()->componentName(), "Local SXOperationGenerator");
    const auto d = SXOperationGenerator::ComponentDescription();
    EXPECT_EQ(d.componentType, fourCC("augn"));
    EXPECT_EQ(d.componentSubType, fourCC("cstg"));
    EXPECT_FALSE(generator->isStarted());
    OperationUnitRender render(*generator->internalAU());
    const auto silent = render.render(512);
    EXPECT_TRUE(allEqual(silent[0], 0) && allEqual(silent[1], 0));
    generator->start();
    std::vector<std::vector<float>> sound(2);
    // 64 calls of 512 frames give 32768 in a row, long enough to place the frequency within 0.5
    // Hz. Joining the blocks also carries the sine's phase across the calls.
    for (int call = 0; call < 64; ++call) {
        const auto block = render.render(512);
        for (int c = 0; c < 2; ++c) sound[c].insert(sound[c].end(), block[c].begin(), block[c].end());
    }
    const double rate = SXSettings::sampleRate();
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(SignalAnalysis::dominantFrequency(sound[c], rate), 440.0, 0.5) << c;
        EXPECT_NEAR(SignalAnalysis::peak(sound[c]), 0.5, 1e-3) << c;
    }
    // The sine begins at its first frame: the stopped call did not advance it.
    EXPECT_NEAR(sound[0][1], 0.5 * std::sin(2 * M_PI * 440 / rate), 1e-3);
}

TEST_F(SXOperationGeneratorTest, AFilterWordFiltersAsItsModuleRunDirectly) {
    auto generator = SXOperationGenerator::make("440 0.5 sine 300 butlp dup");
    generator->start();
    OperationUnitRender render(*generator->internalAU());
    const auto out = render.render(4096);

    sp_data* sp = nullptr;
    sp_create(&sp);
    // The rate is set before the table and modules are made, because Soundpipe works out its phase
    // and filter constants from it at that point.
    sp->sr = int(SXSettings::sampleRate());
    sp_ftbl* table = nullptr;
    sp_ftbl_create(sp, &table, 8192);
    sp_gen_sine(sp, table);
    sp_osc* osc = nullptr;
    sp_osc_create(&osc);
    sp_osc_init(sp, osc, table, 0);
    osc->freq = 440;
    osc->amp = 0.5f;
    sp_butlp* filter = nullptr;
    sp_butlp_create(&filter);
    sp_butlp_init(sp, filter);
    filter->freq = 300;
    // The reference runs oscillator and filter in the program's order, one frame at a time. The
    // filter feeds back its own output, so the loop ends at the first mismatch instead of
    // reporting the ones that follow from it.
    for (std::size_t i = 0; i < out[0].size(); ++i) {
        float tone = 0, filtered = 0;
        sp_osc_compute(sp, osc, nullptr, &tone);
        sp_butlp_compute(sp, filter, &tone, &filtered);
        ASSERT_FLOAT_EQ(out[0][i], filtered) << i;
        ASSERT_FLOAT_EQ(out[1][i], filtered) << i;
    }
    sp_butlp_destroy(&filter);
    sp_osc_destroy(&osc);
    sp_ftbl_destroy(&table);
    sp_destroy(&sp);
}

TEST_F(SXOperationGeneratorTest, ATriggerHoldsItsRegisterAtOneForOneProcessCallThenZero) {
    auto generator = SXOperationGenerator::make("(3 p) dup");
    // The register begins at 0.25 so that three states can be told apart: 0.25 before the trigger,
    // 1 during it and 0 after it. The old 0.25 does not come back.
    generator->setParameters({0, 0, 0, 0.25});
    generator->start();
    OperationUnitRender render(*generator->internalAU());
    EXPECT_TRUE(allEqual(render.render(512)[0], 0.25f));
    generator->trigger(3);
    // Neither of these indices may disturb the trigger already pending on register 3, which the
    // next render call still has to show as 1.
    generator->trigger(14);
    generator->trigger(-1);
    EXPECT_TRUE(logged("No register to trigger at index 14"));
    EXPECT_TRUE(allEqual(render.render(512)[0], 1.0f));
    EXPECT_TRUE(allEqual(render.render(512)[0], 0.0f));
    EXPECT_EQ(generator->parameters()[3], 0.0);
}

TEST_F(SXOperationGeneratorTest, AValueAProgramWritesInTheLastFrameBecomesTheParameter) {
    // The program adds 1 to register 5, writes the sum back, and leaves two zeros for the two
    // channels.
    auto generator = SXOperationGenerator::make("(5 p) 1 + 5 pset 0 0");
    generator->setParameters({0, 0, 0, 0, 0, 2});
    generator->start();
    OperationUnitRender render(*generator->internalAU());
    render.render(100);
    // 100 frames turn 2 into 3, not 102, because a write is not carried from frame to frame. It is
    // carried between calls, so the next one goes from 3 to 4.
    EXPECT_EQ(generator->parameters()[5], 3.0);  // every frame starts again from the parameter
    render.render(100);
    EXPECT_EQ(generator->parameters()[5], 4.0);
}

TEST_F(SXOperationGeneratorTest, AProgramThatDoesNotCompileIsLoggedAndTheGeneratorFallsSilent) {
    auto generator = SXOperationGenerator::make("0.5 dup");
    generator->start();
    OperationUnitRender render(*generator->internalAU());
    EXPECT_TRUE(allEqual(render.render(64)[0], 0.5f));
    // The old program does not go on sounding after a failed one. The node stays started, though,
    // so the next valid program is heard without another start().
    generator->setSporth("0.5 inf");
    EXPECT_TRUE(logged("The operation program does not compile: Could not find function called 'inf'"));
    EXPECT_TRUE(generator->isStarted());
    EXPECT_TRUE(allEqual(render.render(64)[0], 0.0f));
    generator->setSporth("0.25 dup");
    EXPECT_TRUE(allEqual(render.render(64)[0], 0.25f));
}

// A program that leaves a channel without a value: refused with the format at allocation (-10875, logged), and,
// given while the unit renders, refused like one that does not compile.
TEST_F(SXOperationGeneratorTest, AProgramLeavingFewerValuesThanTheFormatHasChannelsIsRefused) {
    auto generator = SXOperationGenerator::make("0.5");
    EXPECT_EQ(allocationStatus(*generator->internalAU()), kAudioUnitErr_FailedInitialization);
    EXPECT_FALSE(generator->internalAU()->renderResourcesAllocated());
    EXPECT_TRUE(logged("The operation program leaves 1 value a frame, fewer than the 2 channels it would play on"));

    generator->setSporth("0.5 dup");
    generator->start();
    OperationUnitRender render(*generator->internalAU());
    EXPECT_TRUE(allEqual(render.render(64)[1], 0.5f));
    // Empties the captured log, since the message from the failed allocation above would otherwise
    // satisfy the next check.
    capture.clear();
    generator->setSporth("0.25");
    EXPECT_TRUE(logged("The operation program leaves 1 value a frame"));
    const auto refused = render.render(64);
    EXPECT_TRUE(allEqual(refused[0], 0.0f) && allEqual(refused[1], 0.0f));
    generator->setSporth("0.25 dup");
    EXPECT_TRUE(allEqual(render.render(64)[1], 0.25f));
}

TEST_F(SXOperationGeneratorTest, CustomWordsAreRegisteredUnderTheirNamesOnceAcrossRestarts) {
    // Both words halve. The first 1 becomes 0.5; the second is halved twice to 0.25 and ends on
    // top of the stack. The top value plays on the first channel, hence 0.25 there and 0.5 on the
    // second.
    auto generator = SXOperationGenerator::make("1 _half fe 1 _quarter fe _quarter fe", {halving("half"), halving("quarter")});
    generator->start();
    OperationUnitRender render(*generator->internalAU());
    auto out = render.render(16);
    EXPECT_TRUE(allEqual(out[0], 0.25f));
    EXPECT_TRUE(allEqual(out[1], 0.5f));
    generator->restart();
    generator->restart();
    // Registering the words again at each restart would have made this 6.
    EXPECT_EQ(generator->internalAU()->kernel().customUgens().size(), 2u);
    out = render.render(16);
    EXPECT_TRUE(allEqual(out[0], 0.25f));
}

TEST_F(SXOperationGeneratorTest, AGeneratorWithoutAUnitDoesNothing) {
    // Made without a program, the node has no unit, so each call below has to return without
    // reaching for one.
    auto generator = SXOperationGenerator::make();
    EXPECT_FALSE(generator->internalAU());
    generator->start();
    generator->trigger(3);
    generator->setParameters({1, 2});
    EXPECT_FALSE(generator->isStarted());
    EXPECT_TRUE(generator->parameters().empty());
    EXPECT_EQ(generator->sporth(), "");
}

TEST_F(SXOperationGeneratorThreadTest, TheProgramChangesWhileARenderThreadRuns) {
    auto generator = SXOperationGenerator::make("0.5 dup");
    generator->start();
    auto& unit = *generator->internalAU();
    OperationUnitRender render(unit);
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread renderer([&] {
        while (!done.load()) {
            const auto out = render.render(64);
            // Both programs give only 0.5 or 0 + 0.25, and 0 is allowed for a block rendered
            // around a change. Anything else would mean a frame computed from a half-replaced
            // program. The thread only counts; the check waits until after the join.
            for (float s : out[0])
                if (s != 0.5f && s != 0.25f && s != 0.0f) bad.fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i) {
        generator->setSporth(i % 2 ? "0.5 dup" : "(0 p) 0.25 + dup");
        generator->setParameters({0});
    }
    done.store(true);
    renderer.join();
    EXPECT_EQ(bad.load(), 0);
}
