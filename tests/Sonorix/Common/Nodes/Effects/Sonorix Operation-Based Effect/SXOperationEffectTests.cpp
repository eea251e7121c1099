/*
 * Checks the effect node that runs a small stack program on its input, from the program text to
 * the rendered samples. A program comes as a string or from a closure that builds operations; the
 * node hands it to its unit, whose kernel compiles it and runs it for each frame. In the programs
 * 14 p and 15 p read the left and right input, and the channels take their values from the top of
 * the stack, left first. Most tests render known ramps through the unit and compare sample by
 * sample.
 */
#include "SXOperationEffect.h"

#include "AudioComponentDescriptions.h"
#include "KernelBuffers.h"
#include "OfflineChainRig.h"
#include "OperationUnitRender.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"
#include "VisibleWhitespace.h"

#include <cmath>

namespace {

using SXOperationEffectTest = SonorixEngineFixture;

std::string programOf(const std::shared_ptr<SXOperationEffect>& effect) {
    return effect->internalAU()->kernel().sporthCode().value_or("<none>");
}

// Two channels that differ at every sample, so swapped or duplicated channels show up. The right
// one runs from -0.5 to just under 0.5, which gives an absolute value something to change.
std::vector<std::vector<float>> ramps(std::size_t frames) {
    std::vector<std::vector<float>> input(2, std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i) {
        input[0][i] = float(i) / float(frames);
        input[1][i] = -0.5f + float(i) / float(frames);
    }
    return input;
}

}  // namespace

TEST_F(SXOperationEffectTest, TheNodeRunsAnOlderUnitWithoutParametersUnderItsOwnDescription) {
    // The left input is pushed first and would end up below the right one. The swap brings it to
    // the top, where the left channel takes its value.
    auto effect = SXOperationEffect::make(nullptr, "(14 p) (15 p) swap");
    ASSERT_TRUE(effect->internalAU());
    EXPECT_EQ(effect->internalAU()->componentName(), "Local SXOperationEffect");
    EXPECT_TRUE(effect->internalAU()->parameterTree()->allParameters().empty());
    const auto d = SXOperationEffect::ComponentDescription();
    EXPECT_EQ(d.componentType, fourCC("aufx"));
    EXPECT_EQ(d.componentSubType, fourCC("cstm"));
    EXPECT_EQ(d.componentManufacturer, fourCC("Snrx"));
    EXPECT_TRUE(effect->isStarted());
    EXPECT_EQ(effect->parameters(), std::vector<double>(14, 0.0));
}

TEST_F(SXOperationEffectTest, WrappersAndTheTwoChannelOrderPutTheRightValueOnEachChannel) {
    const auto input = ramps(256);
    struct Case {
        const char* name;
        std::shared_ptr<SXOperationEffect> effect;
        std::string program;  // "" when not checked
        std::function<float(int channel, std::size_t i)> expected;
    };
    const std::vector<Case> cases = {
        {"stereo input", SXOperationEffect::make(nullptr, [](auto in, auto) { return in; }),
         "\"sx\"␠\"\"␠gen_vals␠⏎␠⏎((14␠p)␠(15␠p))␠⏎␠swap␠", [&](int c, std::size_t i) { return input[c][i]; }},
        {"left input", SXOperationEffect::make(nullptr, [](auto, auto) { return SXOperation::leftInput(); }),
         "␠⏎(14␠p)␠␠⏎␠dup␠", [&](int, std::size_t i) { return input[0][i]; }},
        {"two channels", SXOperationEffect::make(nullptr, 2, [](auto in, auto) {
             // The closure lists its operations in channel order, so right before left crosses the
             // channels: channel c must equal the absolute value of input 1 - c.
             return std::vector<std::shared_ptr<SXOperation>>{abs(in->right()), abs(in->left())};
         }), "", [&](int c, std::size_t i) { return std::fabs(input[1 - c][i]); }},
    };
    for (const Case& c : cases) {
        if (!c.program.empty()) {
            // The expected programs spell blanks and line breaks as visible marks, so they go
            // through text before the comparison.
            EXPECT_EQ(programOf(c.effect), text(c.program)) << c.name;
        }
        OperationUnitRender render(*c.effect->internalAU(), input);
        const auto out = render.render(256);
        for (int channel = 0; channel < 2; ++channel)
            for (std::size_t i = 0; i < 256; ++i)
                ASSERT_FLOAT_EQ(out[channel][i], c.expected(channel, i)) << c.name << " channel " << channel << " " << i;
    }
}

TEST_F(SXOperationEffectTest, ClosuresGivingTooFewOperationsOrNoOperationLogAndLeaveTheProgramEmpty) {
    auto none = SXOperationEffect::make(nullptr, [](auto, auto) { return std::shared_ptr<SXComputedParameter>(); });
    EXPECT_TRUE(logged("Initialization failed."));
    EXPECT_EQ(programOf(none), "");
    // Two channels are asked for but the closure returns one operation, so no program is built
    // from it.
    auto one = SXOperationEffect::make(nullptr, 2, [](auto, auto params) {
        return std::vector<std::shared_ptr<SXOperation>>{params[0]};
    });
    EXPECT_EQ(programOf(one), "");
}

TEST_F(SXOperationEffectTest, StoppedOrWithoutACompiledProgramTheInputIsCopiedToTheOutput) {
    const auto input = ramps(128);
    // If this program ran it would give silence. Output equal to the input therefore proves that a
    // stopped unit skips it.
    auto stopped = SXOperationEffect::make(nullptr, "0 0");
    stopped->stop();
    // The exponent form is not read as a number but looked up as a function name, so this program
    // fails to compile.
    auto broken = SXOperationEffect::make(nullptr, "0 1e-05");
    for (auto& effect : {stopped, broken}) {
        OperationUnitRender render(*effect->internalAU(), input);
        const auto out = render.render(128);
        EXPECT_EQ(out, input);
    }
    EXPECT_TRUE(logged("The operation program does not compile: Could not find function called '1e-05'"));
}

// A program that leaves a channel of the format without a value is refused with the format: the allocation fails
// with -10875 and says why, and the engine then renders the node as silence.
TEST_F(SXOperationEffectTest, AProgramLeavingFewerValuesThanTheFormatHasChannelsIsRefusedAtAllocation) {
    auto effect = SXOperationEffect::make(nullptr, "(14 p)");
    EXPECT_EQ(allocationStatus(*effect->internalAU()), kAudioUnitErr_FailedInitialization);
    EXPECT_FALSE(effect->internalAU()->renderResourcesAllocated());
    EXPECT_TRUE(logged("The operation program leaves 1 value a frame, fewer than the 2 channels it would play on"));
    // The second value makes the program fit two channels. The same unit must now allocate, so an
    // earlier refusal does not stick.
    effect->internalAU()->setSporth("(14 p) dup");
    EXPECT_EQ(allocationStatus(*effect->internalAU()), noErr);
    EXPECT_TRUE(effect->internalAU()->renderResourcesAllocated());
}

TEST_F(SXOperationEffectTest, ParametersCrossAsFourteenNumbersAndAProgramMayWriteThem) {
    // The program first writes 0.75 into parameter 5, then adds parameters 0 and 2 and duplicates
    // the sum for both channels: 0.25 + 1.0 = 1.25.
    auto effect = SXOperationEffect::make(nullptr, "0.75 5 pset (0 p) (2 p) +  dup");
    effect->setParameters({0.25, 0.5, 1.0});
    EXPECT_EQ(effect->parameters(), (std::vector<double>{0.25, 0.5, 1.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    std::vector<double> twenty(20);
    for (int i = 0; i < 20; ++i) twenty[i] = i + 1;
    // Of twenty values the first fourteen are kept and the rest dropped; three values, as above,
    // leave the other eleven at 0.
    effect->setParameters(twenty);
    EXPECT_EQ(effect->parameters(), std::vector<double>(twenty.begin(), twenty.begin() + 14));
    effect->setParameters({0.25, 0.5, 1.0});
    OperationUnitRender render(*effect->internalAU());
    const auto out = render.render(64);
    EXPECT_EQ(out[0][63], 1.25f);
    EXPECT_EQ(out[1][0], 1.25f);
    // What the program wrote while rendering is visible through the node's own getter.
    EXPECT_EQ(effect->parameters()[5], 0.75);
}

TEST_F(SXOperationEffectTest, MoreThanTwoChannelsReadInputsZeroAndOneAndPopOneValuePerChannel) {
    // Drives the kernel directly, without node or unit. The three values come off the stack in
    // reverse order of pushing: 7 for channel 0, input 1 (0.25) for channel 1 and input 0 (0.5)
    // for channel 2.
    SXOperationEffectDSPKernel kernel;
    kernel.setSporthCode("(14 p) (15 p) 7");
    kernel.init(3, 44100);
    KernelBuffers buffers(3, 4);
    buffers.fill(0.5f);
    buffers.in[1].assign(4, 0.25f);
    kernel.setBuffers(buffers.inList(), buffers.outList());
    kernel.process(4, 0);
    EXPECT_EQ(buffers.out[0], std::vector<float>(4, 7.0f));
    EXPECT_EQ(buffers.out[1], std::vector<float>(4, 0.25f));
    EXPECT_EQ(buffers.out[2], std::vector<float>(4, 0.5f));
}

TEST_F(SXOperationEffectTest, AnAbsoluteValueTimesAParameterOnASineRendersAsItsFormula) {
    OfflineChainRig rig;
    const float frequency = 220;
    auto source = rig.source(0.8f, frequency);
    auto effect = SXOperationEffect::make(source, [](auto in, auto params) {
        return SXOperation::make("*", "", {in->left()->abs(), params[0]});
    });
    effect->setParameters({0.5});
    rig.play(effect);
    const auto rendered = rig.render(4096);
    // Compared from the very first frame, so the effect may add no delay and the reference sine
    // has to start in phase with the source.
    const auto reference = SignalAnalysis::sine(frequency, SXSettings::sampleRate(), 4096, 0.8);
    for (std::size_t i = 0; i < rendered.size(); ++i)
        ASSERT_NEAR(rendered[i], std::fabs(reference[i]) * 0.5f, 1e-4) << i;
}

// The unit keeps the custom words it registers: a node let go while its unit lives on (an engine keeps its units
// and allocates them again when the format changes) leaves words that the next compile still finds and runs.
TEST_F(SXOperationEffectTest, AUnitThatOutlivesItsNodeKeepsItsCustomWords) {
    // Declared outside the block so that it survives it: at the closing brace the node and the
    // test's own reference to the custom word go away.
    std::shared_ptr<SXOperationEffectAudioUnit> unit;
    {
        auto halving = SXCustomUgen::make("half", "f", {}, [](SXCustomUgen&, SXSporthStack& stack, std::any&) {
            stack.pushFloat(stack.popFloat() / 2);
        });
        // The right input is halved and pushed first, which leaves the halved left one on top for
        // channel 0.
        auto effect = SXOperationEffect::make(nullptr, "(15 p) _half fe (14 p) _half fe", {halving});
        unit = effect->internalAU();
    }
    unit->allocateRenderResources();
    unit->deallocateRenderResources();
    const auto input = ramps(64);
    OperationUnitRender render(*unit, input);  // allocated again: compiled again
    const auto out = render.render(64);
    for (int channel = 0; channel < 2; ++channel)
        for (std::size_t i = 0; i < 64; ++i) ASSERT_FLOAT_EQ(out[channel][i], input[channel][i] / 2) << channel << " " << i;
}
