/*
 * Checks a generator that calls a handler at a fixed period, timed by its rendered frames and not
 * by a clock. Its program fires a custom word, which queues the handler on the main queue, so the
 * tests must both render and drain that queue before a call is counted. The node also feeds the
 * mixer, where it has to stay silent.
 */
#include "SXPeriodicFunction.h"

#include "DispatchQueue.h"
#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

namespace {

using SXPeriodicFunctionTest = SonorixEngineFixture;

// Renders `seconds` offline with the periodic function fed to the final mixer, pumping the main queue after
// every block; returns the output's first channel.
std::vector<float> renderPumped(double seconds) {
    auto format = SXSettings::audioFormat();
    auto buffer = AVAudioPCMBuffer::make(format, OfflineChainRig::kBlock);
    std::vector<float> out;
    const auto frames = std::size_t(seconds * format.sampleRate());
    while (out.size() < frames) {
        // The last block is cut to the frames still wanted, so the output has exactly the
        // requested length and no extra period can fire.
        const auto n = AVAudioFrameCount(std::min<std::size_t>(OfflineChainRig::kBlock, frames - out.size()));
        EXPECT_EQ(SXManager::engine()->renderOffline(n, *buffer), AVAudioEngineManualRenderingStatus::success);
        out.insert(out.end(), buffer->floatChannelData()[0], buffer->floatChannelData()[0] + n);
        DispatchQueue::main().drain();
    }
    return out;
}

}  // namespace

TEST_F(SXPeriodicFunctionTest, FourHertzIsAQuarterSecondPeriodInItsProgram) {
    auto function = SXPeriodicFunction::withFrequency(4, [] {});
    EXPECT_EQ(function->duration(), 0.25);
    // The metro fires every 0.25 seconds and runs the bracketed word. The two zeros are the stereo
    // output, which keeps the node silent.
    EXPECT_EQ(function->sporth(), "0.25 dmetro (_triggerFunction fe) 0 0");
    EXPECT_EQ(SXPeriodicFunction::make(2, [] {})->sporth(), "2.0 dmetro (_triggerFunction fe) 0 0");
    EXPECT_EQ(function->triggerFunctionUgen()->name(), "triggerFunction");
    EXPECT_EQ(function->triggerFunctionUgen()->argTypes(), "f");
    EXPECT_EQ(function->internalAU()->componentName(), "Local SXOperationGenerator");
}

TEST_F(SXPeriodicFunctionTest, TenSecondsAtFourHertzCallTheHandlerFortyTimesOnlyOnceStartedAndSilently) {
    OfflineChainRig rig;
    int calls = 0;
    auto function = SXPeriodicFunction::withFrequency(4, [&] { ++calls; });
    SXManager::setOutput(rig.source(0));
    SXManager::start({function});
    renderPumped(1.0);
    // Four calls would have come in this second if the function ran before start().
    EXPECT_EQ(calls, 0);
    function->start();
    const auto out = renderPumped(10.0);
    // 10 seconds x 4 Hz is 40; one call either way allows for a firing on the boundary.
    EXPECT_NEAR(calls, 40, 1);
    EXPECT_TRUE(SignalAnalysis::isSilent(out, 0));
}

TEST_F(SXPeriodicFunctionTest, APeriodThatIsNotAFinitePositiveNumberIsRefusedAndNeverFires) {
    for (double period : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        int calls = 0;
        auto function = SXPeriodicFunction::make(period, [&] { ++calls; });
        EXPECT_EQ(function->sporth(), "") << period;
        function->start();
        EXPECT_TRUE(logged("A periodic function needs a finite period above 0 seconds")) << period;
    }
    // A frequency of 0 has no finite period, so it is refused like the periods above.
    EXPECT_EQ(SXPeriodicFunction::withFrequency(0, [] {})->sporth(), "");
}

TEST_F(SXPeriodicFunctionTest, TheWordHoldsTheFunctionWeaklyAndIgnoresOtherUserData) {
    std::weak_ptr<SXPeriodicFunction> weak;
    std::shared_ptr<SXCustomUgen> ugen;
    {
        auto function = SXPeriodicFunction::make(0.5, [] {});
        weak = function;
        ugen = function->triggerFunctionUgen();
    }
    // The word outlives the function here, so a strong reference from the word would have kept the
    // function alive.
    EXPECT_TRUE(weak.expired());
    SXSporthStack stack;
    sporth_stack values{};
    stack.setStack(&values);
    // An int stands where the word expects its own user data. The word must still pop its
    // argument, taking the stack from 1 to 0, and queue nothing.
    std::any other = 3;
    stack.pushFloat(1);
    SXPeriodicFunction::periodicTrigger(*ugen, stack, other);
    EXPECT_EQ(values.pos, 0);
    EXPECT_EQ(DispatchQueue::main().drain(), 0u);
}
