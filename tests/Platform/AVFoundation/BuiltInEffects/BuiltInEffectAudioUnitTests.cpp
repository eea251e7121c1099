/*
 * Hosts the built-in effects as audio units and checks them from outside: which parameters they
 * expose, how they clamp or refuse values, and what they do to sound. The sound tests each build a
 * fresh rig around an effect, set its parameters, pull a known signal through an offline engine
 * and measure the result. Values are written by several roads (the C calls, the parameter tree,
 * the delay node's setters, scheduled events), and the tests check that these agree. The source
 * keeps its place between renders, so a second render in one test hears the signal from where the
 * first stopped.
 */
#include "AUEventTimeScope.h"
#include "AVAudioUnitDelay.h"
#include "BuiltInDelay.h"
#include "BuiltInDistortion.h"
#include "BuiltInDynamicsProcessor.h"
#include "BuiltInEffectAudioUnit.h"
#include "BuiltInEffectEngineRig.h"
#include "BuiltInLowPass.h"
#include "SignalAnalysis.h"
#include "MusicDevice.h"
#include "NSException.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using namespace BuiltInEffectRegistry;
// Taken from the rig so that times and frequencies in the tests turn into frames exactly as in the
// graph: 0.1 s is 4800 frames.
constexpr double kEffectRate = BuiltInEffectEngineRig::kRate;

std::shared_ptr<AVAudioUnitEffect> makeEffect(const AudioComponentDescription& description) {
    return std::make_shared<AVAudioUnitEffect>(description);
}

// Drops the first samples, where filters and detectors are still settling; `from` must not exceed
// the size.
std::vector<float> tail(const std::vector<float>& v, std::size_t from) { return {v.begin() + long(from), v.end()}; }

// --- Registration and parameters ---

TEST(BuiltInEffectUnits, EachDescriptionMakesAUnitWhoseTreeMirrorsItsEffect) {
    struct Case {
        AudioComponentDescription description;
        std::vector<AUParameterAddress> addresses;
        std::vector<AUParameterAddress> readOnly;
    };
    // The addresses stand in tree order, because the loop compares them index by index. The
    // dynamics processor's have gaps, and its three meters count as parameters too.
    const Case cases[] = {
        {distortionDescription(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {}},
        {lowPassFilterDescription(), {0, 1}, {}},
        {highPassFilterDescription(), {0, 1}, {}},
        {lowShelfFilterDescription(), {0, 1}, {}},
        {highShelfFilterDescription(), {0, 1}, {}},
        {dynamicsProcessorDescription(), {0, 1, 4, 5, 6, 1000, 2000, 3000}, {1000, 2000, 3000}},
        {delayDescription(), {0, 1, 2, 3}, {}},
    };
    for (const auto& c : cases) {
        auto node = makeEffect(c.description);
        auto unit = std::dynamic_pointer_cast<BuiltInEffectAudioUnit>(node->auAudioUnit());
        ASSERT_TRUE(unit);
        EXPECT_EQ(node->numberOfInputs(), 1u);
        EXPECT_EQ(node->numberOfOutputs(), 1u);
        auto all = unit->parameterTree()->allParameters();
        // Asserted, because the loop below indexes c.addresses by the tree's size.
        ASSERT_EQ(all.size(), c.addresses.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i]->address(), c.addresses[i]);
            bool readOnly = std::find(c.readOnly.begin(), c.readOnly.end(), all[i]->address()) != c.readOnly.end();
            EXPECT_EQ((all[i]->flags() & kAudioUnitParameterFlag_IsWritable) == 0, readOnly) << all[i]->identifier();
            // The tree must start out showing the effect's own value, defaults and meters alike.
            EXPECT_EQ(all[i]->value(), *unit->effect().parameter(uint32_t(all[i]->address())));
        }
    }
}

TEST(BuiltInEffectUnits, AnUnknownPlatformDescriptionRaises) {
    AudioComponentDescription unknown{kAudioUnitType_Effect, fourCharCode("zzzz"), kAudioUnitManufacturer_Apple, 0, 0};
    // Braces make this a temporary; with parentheses the statement would declare a variable named
    // unknown, and no description would reach the constructor.
    EXPECT_THROW(AVAudioUnitEffect{unknown}, NSException);
    std::exception_ptr error;
    AVAudioUnit::instantiate(delayDescription(), 0, [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr e) {
        EXPECT_TRUE(std::dynamic_pointer_cast<AVAudioUnitEffect>(u));
        error = e;
    });
    EXPECT_FALSE(error);
}

TEST(BuiltInEffectUnits, ParametersRoundTripClampedThroughBothPaths) {
    struct Case {
        AudioComponentDescription description;
        AudioUnitParameterID id;
        float value;
        float expected;
    };
    // Out-of-range values land on the nearer end of the range, while 25 for the final mix and 0.5
    // s for the release lie inside and pass through. The cutoffs stop at 22050 Hz although half
    // the rig's rate is 24000.
    const Case cases[] = {
        {distortionDescription(), BuiltInDistortion::Decimation, 150, 100},  // a node's unclamped x100
        {distortionDescription(), BuiltInDistortion::FinalMix, 25, 25},
        {distortionDescription(), BuiltInDistortion::RingModFreq1, 0.2f, 0.5f},
        {distortionDescription(), BuiltInDistortion::SoftClipGain, -100, -80},
        {lowPassFilterDescription(), BuiltInLowPass::CutoffFrequency, 1, 10},
        {lowPassFilterDescription(), BuiltInLowPass::CutoffFrequency, 30000, 22050},
        {lowPassFilterDescription(), BuiltInLowPass::Resonance, 50, 40},
        {highPassFilterDescription(), 0, 30000, 22050},
        {highPassFilterDescription(), 1, -50, -20},
        {lowShelfFilterDescription(), 1, -60, -40},
        {highShelfFilterDescription(), 0, 1, 10},
        {highShelfFilterDescription(), 1, 60, 40},
        {dynamicsProcessorDescription(), BuiltInDynamicsProcessor::Threshold, -60, -40},
        {dynamicsProcessorDescription(), BuiltInDynamicsProcessor::HeadRoom, 0, 0.1f},
        {dynamicsProcessorDescription(), BuiltInDynamicsProcessor::AttackTime, 1, 0.2f},
        {dynamicsProcessorDescription(), BuiltInDynamicsProcessor::ReleaseTime, 0.5f, 0.5f},
        {dynamicsProcessorDescription(), BuiltInDynamicsProcessor::MasterGain, 50, 40},
        {delayDescription(), BuiltInDelay::DelayTime, 5, 2},
        {delayDescription(), BuiltInDelay::Feedback, -150, -100},
        {delayDescription(), BuiltInDelay::WetDryMix, 150, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " value " << c.value);
        // Allocated at the engine's rate, so rate-dependent ranges apply.
        BuiltInEffectEngineRig rig(c.description, {});
        // set() also expects noErr, so an out-of-range value has to be clamped, not refused.
        rig.set(c.id, c.value);
        EXPECT_FLOAT_EQ(rig.get(c.id), c.expected);
        auto parameter = rig.effect->auAudioUnit()->parameterTree()->parameterWithAddress(c.id);
        EXPECT_FLOAT_EQ(parameter->value(), c.expected);
        // Half the value may be in range (150 gives 75) or still outside it (a delay time of 5
        // gives 2.5, over the limit of 2), so the checks below compare the views with each other
        // and not with a constant.
        parameter->setValue(c.value * 0.5f);  // through the tree, read back through the C call
        // NaN equals nothing, so a call that left this unwritten would fail the comparison.
        AudioUnitParameterValue back = NAN;
        AudioUnitGetParameter(rig.effect->audioUnit(), c.id, kAudioUnitScope_Global, 0, &back);
        EXPECT_FLOAT_EQ(back, parameter->value());
        EXPECT_FLOAT_EQ(back, *std::dynamic_pointer_cast<BuiltInEffectAudioUnit>(rig.effect->auAudioUnit())
                                   ->effect()
                                   .parameter(c.id));
    }
}

TEST(BuiltInEffectUnits, RefusedParameterCallsReportWhyAndChangeNothing) {
    auto node = makeEffect(dynamicsProcessorDescription());
    AudioUnit unit = node->audioUnit();
    struct Case {
        AudioUnitParameterID id;
        AudioUnitScope scope;
        AudioUnitElement element;
        float value;
        OSStatus status;
    };
    // Each row is wrong in one respect. The last two use -10, a usable threshold, so that the
    // scope or the element alone is the reason for refusal, and a value that slipped through would
    // show as a change from -20 below.
    const Case cases[] = {
        {7, kAudioUnitScope_Global, 0, 1, kAudioUnitErr_InvalidParameter},      // no such parameter
        {1000, kAudioUnitScope_Global, 0, -3, kAudioUnitErr_InvalidParameter},  // a meter
        {0, kAudioUnitScope_Global, 0, NAN, kAudio_ParamError},
        {0, kAudioUnitScope_Input, 0, -10, kAudioUnitErr_InvalidScope},
        {0, kAudioUnitScope_Global, 1, -10, kAudioUnitErr_InvalidElement},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AudioUnitSetParameter(unit, c.id, c.scope, c.element, c.value, 0), c.status) << c.id;
    }
    // Starts at a value that no check expects, so a get that writes nothing is noticed.
    AudioUnitParameterValue value = 99;
    EXPECT_EQ(AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(value, -20);  // the default threshold, untouched
    EXPECT_EQ(AudioUnitGetParameter(unit, 1000, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_NE(value, -3);
    EXPECT_EQ(AudioUnitGetParameter(unit, 7, kAudioUnitScope_Global, 0, &value), kAudioUnitErr_InvalidParameter);
}

// --- Sound through the engine ---

TEST(BuiltInEffectUnits, BypassPassesTheInputUnchanged) {
    // At 0.9 the tone peaks near -0.9 dB, far over the default threshold of -20 dB, so a dynamics
    // processor that was not bypassed would change it.
    const auto tone = SignalAnalysis::sine(440, kEffectRate, 4096, 0.9);
    for (auto description : {distortionDescription(), lowPassFilterDescription(), dynamicsProcessorDescription(),
                             delayDescription()}) {
        BuiltInEffectEngineRig rig(description, tone);
        rig.effect->setBypass(true);
        auto [left, right] = rig.render(tone.size());
        // Compared sample for sample without tolerance: bypass has to copy, not process at unity
        // gain. The source plays the same mono signal on both channels, hence the same expectation
        // for each.
        EXPECT_EQ(left, tone);
        EXPECT_EQ(right, tone);
    }
}

// Only the decimation section: delay, polynomial and ring modulation mixed out, final mix fully wet.
void decimationOnly(BuiltInEffectEngineRig& rig, float decimation, float rounding) {
    rig.set(BuiltInDistortion::DelayMix, 0);
    rig.set(BuiltInDistortion::PolynomialMix, 0);
    rig.set(BuiltInDistortion::RingModMix, 0);
    rig.set(BuiltInDistortion::DecimationMix, 100);
    // The two settings work apart: with decimation 0 a test hears the rounding alone, and with
    // rounding 0 the sample holding alone.
    rig.set(BuiltInDistortion::Decimation, decimation);
    rig.set(BuiltInDistortion::Rounding, rounding);
    rig.set(BuiltInDistortion::FinalMix, 100);
}

TEST(BuiltInDistortionUnit, DecimationHoldsSamplesAndFoldsImagesIn) {
    const auto tone = SignalAnalysis::sine(1000, kEffectRate, 16384, 0.5);
    BuiltInEffectEngineRig rig(distortionDescription(), tone);
    decimationOnly(rig, 2, 0);  // each sample held for 9
    auto out = rig.renderLeft(tone.size());
    std::size_t repeats = 0;
    // Counts samples that repeat the one before. Holding each for 9 gives 8 repeats out of 9,
    // about 0.889; the tone itself moves by up to 0.065 a sample, so chance repeats near its peaks
    // are few.
    for (std::size_t i = 1; i < out.size(); ++i) repeats += std::abs(out[i] - out[i - 1]) < 1e-5f;  // mixes round
    EXPECT_NEAR(double(repeats) / double(out.size()), 8.0 / 9.0, 0.02);
    // Held at 48000 / 9 Hz: the tone's image at 5333 - 1000 Hz appears; the input has none.
    EXPECT_GT(SignalAnalysis::toneAmplitude(out, kEffectRate / 9 - 1000, kEffectRate), 0.03);
    // The control: the input has next to nothing at 4333 Hz, so what was measured there came from
    // the effect.
    EXPECT_LT(SignalAnalysis::toneAmplitude(tone, kEffectRate / 9 - 1000, kEffectRate), 1e-4);
}

TEST(BuiltInDistortionUnit, RoundingQuantisesToFewLevels) {
    const auto tone = SignalAnalysis::sine(220, kEffectRate, 8192, 0.9);
    BuiltInEffectEngineRig rig(distortionDescription(), tone);
    decimationOnly(rig, 0, 100);  // five bits
    auto out = rig.renderLeft(tone.size());
    std::set<float> levels(out.begin(), out.end());
    // Steps of 1/16 from -1 to 1 make 33 levels, both ends included.
    EXPECT_LE(levels.size(), 33u);
    // remainder measures to the nearest multiple, on either side: 0.3 would give -0.0125 and fail.
    // fmod would report almost a whole step for a value a hair under a multiple.
    for (float v : out) EXPECT_NEAR(std::remainder(v, 1.0f / 16), 0.0f, 1e-6f);
}

TEST(BuiltInDistortionUnit, SoftClipLimitsLoudSignalsAndLeavesQuietOnes) {
    struct Case {
        float amplitude;
        double expectedPeakLow, expectedPeakHigh;
    };
    // The loud tone has to end up under the 0.1 ceiling yet above 0.07, so that silence does not
    // pass as limiting. The quiet one, at 0.02, lies in the linear part and must keep its peak
    // within half a percent.
    const Case cases[] = {{0.8f, 0.07, 0.1 + 1e-6}, {0.02f, 0.0199, 0.0201}};
    for (const auto& c : cases) {
        const auto tone = SignalAnalysis::sine(500, kEffectRate, 8192, c.amplitude);
        BuiltInEffectEngineRig rig(distortionDescription(), tone);
        decimationOnly(rig, 0, 0);
        rig.set(BuiltInDistortion::SoftClipGain, 20);  // drive 10: never above 0.1, linear below 0.05
        auto out = rig.renderLeft(tone.size());
        double peak = SignalAnalysis::peak(out);
        EXPECT_GE(peak, c.expectedPeakLow) << c.amplitude;
        EXPECT_LE(peak, c.expectedPeakHigh) << c.amplitude;
    }
}

TEST(BuiltInDistortionUnit, FinalMixZeroIsTheInput) {
    const auto tone = SignalAnalysis::sine(300, kEffectRate, 4096, 0.7);
    BuiltInEffectEngineRig rig(distortionDescription(), tone);
    // The other sections keep their defaults, so whatever they produce has to be mixed out
    // entirely.
    rig.set(BuiltInDistortion::FinalMix, 0);
    auto out = rig.renderLeft(tone.size());
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], tone[i], 1e-6f) << i;
}

// A change made in a time scope (a source's controller) lands at its frame, not at the start of the call that
// renders it, by either road a node sets parameters.
TEST(BuiltInDistortionUnit, AChangeInATimeScopeLandsAtItsFrame) {
    const auto tone = SignalAnalysis::sine(300, kEffectRate, 1024, 0.7);
    for (const bool throughTree : {true, false}) {
        SCOPED_TRACE(throughTree ? "through the tree" : "through AudioUnitSetParameter");
        BuiltInEffectEngineRig rig(distortionDescription(), tone);
        // Five-bit rounding makes the wet signal tell apart from the dry: it moves a sample by up
        // to half a step, 1/32 or about 0.031, well over the 0.01 looked for below.
        decimationOnly(rig, 0, 100);
        rig.set(BuiltInDistortion::FinalMix, 0);
        {
            // The scope takes a time on the engine's rendering clock, so the current time is added
            // to reach frame 300 of the next render. That frame lies inside the first block of
            // 512; a change applied at the block's start would already alter frames 0 to 299.
            const AUEventTimeScope scope(rig.engine->manualRenderingSampleTime() + 300);
            if (throughTree)
                rig.effect->auAudioUnit()->parameterTree()->parameterWithAddress(BuiltInDistortion::FinalMix)->setValue(100);
            else
                rig.set(BuiltInDistortion::FinalMix, 100);
        }
        auto out = rig.renderLeft(tone.size());
        for (std::size_t i = 0; i < 300; ++i) ASSERT_NEAR(out[i], tone[i], 1e-6f) << "changed before its frame, at " << i;
        double moved = 0;
        for (std::size_t i = 300; i < out.size(); ++i) moved = std::max(moved, double(std::fabs(out[i] - tone[i])));
        EXPECT_GT(moved, 0.01) << "changed from its frame";
    }
}

TEST(BuiltInLowPassUnit, ResponseAtAFewFrequenciesAndTheResonancePeak) {
    struct Case {
        float cutoff, resonance;
        double frequency;
        double lowDb, highDb;
    };
    const Case cases[] = {
        {1000, 0, 100, -0.5, 0.5},     // pass band
        {1000, 0, 1000, -0.5, 0.5},    // resonance 0 dB: unity at the cutoff
        {1000, 0, 8000, -40, -30},     // two poles: about 12 dB per octave, three octaves up
        {1000, 20, 1000, 19, 21},      // the resonance peak
        {1000, 20, 100, -1, 1},        // the pass band stays put
        {5000, -10, 5000, -11, -9},    // negative resonance damps the cutoff
    };
    for (const auto& c : cases) {
        // Kept low so that the 20 dB resonance peak, ten times the input, reaches only 0.5.
        const auto tone = SignalAnalysis::sine(c.frequency, kEffectRate, 24000, 0.05);
        BuiltInEffectEngineRig rig(lowPassFilterDescription(), tone);
        rig.set(BuiltInLowPass::CutoffFrequency, c.cutoff);
        rig.set(BuiltInLowPass::Resonance, c.resonance);
        auto out = tail(rig.renderLeft(tone.size()), 12000);  // settled
        // Measures the tone's own frequency, relative to its input amplitude: 0.5 out for 0.05 in
        // is a factor of 10, or 20 dB.
        double gain = SignalAnalysis::decibels(SignalAnalysis::toneAmplitude(out, c.frequency, kEffectRate) / 0.05);
        EXPECT_GE(gain, c.lowDb) << c.cutoff << " Hz, " << c.resonance << " dB at " << c.frequency << " Hz";
        EXPECT_LE(gain, c.highDb) << c.cutoff << " Hz, " << c.resonance << " dB at " << c.frequency << " Hz";
    }
}

TEST(BuiltInDynamicsProcessorUnit, ReducesGainAboveThresholdAndReportsItsMeters) {
    struct Case {
        double inputDb;
        float masterGainDb;
        double outputDb;       // steady-state peak level
        double compressionDb;  // meter 1000
    };
    // Threshold -20 dB, headroom 5 dB: above the threshold, out = -20 + 5 (1 - exp(-(in + 20) / 5)).
    auto curve = [](double in) { return in <= -20 ? in : -20 + 5 * (1 - std::exp(-(in + 20) / 5)); };
    // For -10 dB in, the curve gives -20 + 5 (1 - exp(-2)), about -15.7, hence a compression of
    // -5.7 dB. For 0 dB it gives about -15.1, which is also the compression. The last row adds 6
    // dB to the output but not to the compression meter, which leaves the master gain out.
    const Case cases[] = {
        {-30, 0, -30, 0},
        {-10, 0, curve(-10), curve(-10) + 10},
        {0, 0, curve(0), curve(0)},
        {0, 6, curve(0) + 6, curve(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "input " << c.inputDb << " dB, master " << c.masterGainDb << " dB");
        const double amplitude = std::pow(10.0, c.inputDb / 20);
        const auto square = SignalAnalysis::square(100, kEffectRate, 24000, amplitude);  // constant level for the detector
        BuiltInEffectEngineRig rig(dynamicsProcessorDescription(), square);
        rig.set(BuiltInDynamicsProcessor::Threshold, -20);
        rig.set(BuiltInDynamicsProcessor::HeadRoom, 5);
        rig.set(BuiltInDynamicsProcessor::MasterGain, c.masterGainDb);
        // Leaves out the first quarter second, during which the detector rises and the first peaks
        // get through less reduced.
        auto out = tail(rig.renderLeft(square.size()), 12000);
        EXPECT_NEAR(SignalAnalysis::decibels(SignalAnalysis::peak(out)), c.outputDb, 0.3);
        EXPECT_NEAR(rig.get(BuiltInDynamicsProcessor::CompressionAmount), c.compressionDb, 0.3);
        EXPECT_NEAR(rig.get(BuiltInDynamicsProcessor::InputAmplitude), c.inputDb, 0.3);
        EXPECT_NEAR(rig.get(BuiltInDynamicsProcessor::OutputAmplitude), c.outputDb, 0.3);
    }
}

TEST(BuiltInDelayUnit, EchoesComeEveryDelayTimeScaledByTheFeedback) {
    std::vector<float> click(48000, 0.0f);
    for (std::size_t i = 0; i < 48; ++i) click[i] = 0.5f;  // one millisecond burst
    auto delay = AVAudioUnitDelay::make();
    BuiltInEffectEngineRig rig(delay, click);
    delay->setDelayTime(0.1);
    delay->setFeedback(50);
    delay->setWetDryMix(100);
    // The top of the range, so that the filter hardly lowers the short burst and the feedback
    // alone sets the ratio between echoes: peaks of about 0.5, 0.25 and 0.125.
    delay->setLowPassCutoff(22050);
    // The time comes back with float precision, so it is compared with 0.1f; the double 0.1
    // differs by more than this check allows.
    EXPECT_DOUBLE_EQ(delay->delayTime(), 0.1f);
    EXPECT_FLOAT_EQ(delay->lowPassCutoff(), 22050);
    auto out = rig.renderLeft(click.size());
    auto slice = [&](std::size_t from, std::size_t n) { return std::vector<float>(out.begin() + long(from), out.begin() + long(from + n)); };
    EXPECT_TRUE(SignalAnalysis::isSilent(slice(0, 4790), 1e-6));  // fully wet: no direct sound
    auto first = SignalAnalysis::onset(out, 0.05);
    ASSERT_TRUE(first);
    EXPECT_NEAR(double(*first), 4800, 2);
    // Each window opens 10 frames before its echo is due and is 100 long, so it holds the whole
    // 48-frame burst even if that is a few frames off.
    double echo1 = SignalAnalysis::peak(slice(4790, 100));
    double echo2 = SignalAnalysis::peak(slice(9590, 100));
    double echo3 = SignalAnalysis::peak(slice(14390, 100));
    EXPECT_NEAR(echo1, 0.5, 0.02);
    EXPECT_NEAR(echo2 / echo1, 0.5, 0.03);
    EXPECT_NEAR(echo3 / echo2, 0.5, 0.03);
    // Runs from frame 4900 to 9590, just where the second echo's window opens.
    EXPECT_TRUE(SignalAnalysis::isSilent(slice(4900, 4690), 1e-3));  // nothing between the echoes
}

TEST(BuiltInDelayUnit, DryMixIsTheInputAndTheSettingsClamp) {
    const auto tone = SignalAnalysis::sine(440, kEffectRate, 4096, 0.5);
    auto delay = AVAudioUnitDelay::make();
    BuiltInEffectEngineRig rig(delay, tone);
    delay->setWetDryMix(-20);
    EXPECT_FLOAT_EQ(delay->wetDryMix(), 0);
    delay->setFeedback(250);
    EXPECT_FLOAT_EQ(delay->feedback(), 100);
    delay->setDelayTime(10);
    EXPECT_DOUBLE_EQ(delay->delayTime(), 2);
    auto out = rig.renderLeft(tone.size());
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], tone[i], 1e-6f) << i;
}

TEST(BuiltInEffectUnits, ScheduledParameterEventsActAtTheirFrame) {
    // A constant input makes a change visible at the very frame where it happens.
    const auto tone = std::vector<float>(1024, 0.5f);
    BuiltInEffectEngineRig rig(distortionDescription(), tone);
    rig.set(BuiltInDistortion::FinalMix, 0);  // the input as is
    auto unit = rig.effect->auAudioUnit();
    // Moves the engine on first, so the offset of 100 must count from the next cycle and not from
    // the start of rendering.
    rig.render(256);
    // Within the next cycle at frame 100: mute by soft-clipping everything down, then fully wet.
    unit->scheduleParameterBlock()(AUEventSampleTimeImmediate + 100, 0, BuiltInDistortion::FinalMix, 100);
    // Both events share a frame and the check needs both: the mix lets the processed signal
    // through, and the gain holds it to 0.1.
    unit->scheduleParameterBlock()(AUEventSampleTimeImmediate + 100, 0, BuiltInDistortion::SoftClipGain, 20);
    auto out = rig.renderLeft(256);
    EXPECT_FLOAT_EQ(out[99], 0.5f);
    EXPECT_LE(std::abs(out[100]), 0.1f + 1e-6f);
    // The event has to change the stored parameter as well as the sound.
    EXPECT_FLOAT_EQ(rig.get(BuiltInDistortion::FinalMix), 100);
}

TEST(BuiltInEffectUnits, ResetClearsTheEchoesStillInTheLine) {
    std::vector<float> click(2048, 0.0f);
    click[0] = 1;
    auto delay = AVAudioUnitDelay::make();
    BuiltInEffectEngineRig rig(delay, click);
    delay->setDelayTime(0.02);  // 960 frames
    delay->setWetDryMix(100);
    // The click is now in the line and its echo is due at frame 960, which is index 448 of the
    // next render.
    rig.render(512);
    rig.effect->reset();
    // Covers frames 512 to 2047, where the first echo would fall. The source does not play the
    // click again, and fully wet there is no direct sound, so anything heard would be left over
    // from before the reset.
    EXPECT_TRUE(SignalAnalysis::isSilent(rig.renderLeft(1536), 1e-6));
}

}  // namespace
