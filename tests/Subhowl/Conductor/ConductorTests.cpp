/*
 * Drives a conductor through its parameters, bends and sleep calls on the test's own thread, and
 * checks the result at each end of the path. A normalized value set on a parameter is held to its
 * range, mapped to the unit of a graph node, and announced in a notification; reading the
 * parameter gives a normalized value again. The tests compare these against tables of worked
 * cases, which run in order on one conductor, so a row can inherit what earlier rows set. Further
 * tests cover bad numbers, text for values, callbacks left after the conductor is gone, and
 * failures around sleeping.
 */
#include "ConductorFixture.h"

#include "NSError.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

using P = BaseParameter;

class ConductorTest : public ConductorFixture {};

TEST_F(ConductorTest, StartsWithTheDefaultsAppliedAndNotified) {
    EXPECT_FLOAT_EQ(read(P::volume), 0.777f);
    // The expected value is the float widened to double: the literal 0.777 as a double differs
    // from it by more than this comparison forgives.
    EXPECT_DOUBLE_EQ(conductor->subhowl()->masterAttenuator()->volume(), double(0.777f));
    ASSERT_EQ(samplers().size(), 3u);
    for (const auto& sampler : samplers()) {
        EXPECT_NEAR(sampler->decayDuration(), 3.0, 1e-6);
        EXPECT_NEAR(sampler->pitchADSRSemitones(), 12.0, 1e-5);
    }
    EXPECT_NEAR(conductor->subhowl()->filter()->cutoffFrequency(), 20000, 1e-3);
    EXPECT_EQ(conductor->currentSoundIndex(), 0);
    // All three samplers exist from the start; the selected sound is the one whose master volume
    // is 1, the others are held at 0.
    EXPECT_EQ(samplers()[0]->masterVolume(), 1);
    EXPECT_EQ(samplers()[1]->masterVolume(), 0);
    EXPECT_EQ(samplers()[2]->masterVolume(), 0);

    // One notification per parameter, in parameter order, each with its default.
    auto notes = postedOf();
    // Asserted, not just expected, because the loop below indexes the parameter order by the
    // position of each notification.
    ASSERT_EQ(notes.size(), BaseParameter::caseCount);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const BaseParameter expected = BaseParameter::parameterOrder()[i];
        EXPECT_EQ(notes[i].name, expected.identifier());
        ASSERT_NE(notes[i].notification.value<BaseParameter>(LocalNotificationCenter::paramKey), nullptr);
        EXPECT_EQ(*notes[i].notification.value<BaseParameter>(LocalNotificationCenter::paramKey), expected);
        EXPECT_EQ(*notes[i].notification.value<float>(LocalNotificationCenter::normalizedKey), expected.defaultValue());
    }

    // The tree carries the parameters in parameter order, each tagged with the voice graph's uid.
    auto parameters = conductor->parameters();
    ASSERT_EQ(parameters.size(), BaseParameter::caseCount);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        EXPECT_EQ(parameters[i]->baseParameter(), BaseParameter::parameterOrder()[i]);
        EXPECT_EQ(parameters[i]->instrumentID(), conductor->subhowl()->uid());
        // A parameter's raw value doubles as its address in the tree, so changing the raw values
        // would change the addresses hosts use.
        EXPECT_EQ(conductor->parameterTree()->parameterWithAddress(parameters[i]->baseParameter().rawValue()),
                  parameters[i]->param());
    }

    EXPECT_EQ(conductor->pitchBendUpperSemitones(), 2.0f);
    EXPECT_EQ(conductor->pitchBendLowerSemitones(), 2.0f);
    EXPECT_TRUE(conductor->omniMode());
    EXPECT_EQ(conductor->midiChannelIn(), 0);
    EXPECT_FALSE(conductor->holdMode());
    EXPECT_FALSE(conductor->backgroundAudioEnabled());
    EXPECT_FALSE(conductor->isSleeping());
    EXPECT_EQ(conductor->modwheelDest(), ModwheelDestination::vibrato);
    EXPECT_EQ(conductor->modValue(), 0);
    EXPECT_EQ(conductor->currentPreset(), nullptr);
    EXPECT_TRUE(conductor->midiInputs().empty());
    EXPECT_EQ(conductor->audioQueue()->label(), "audioQueue");
    // The two uids must differ: the parameters above carry the voice graph's, not the conductor's.
    EXPECT_NE(conductor->uid(), conductor->subhowl()->uid());
}

// One row of the table below: set the parameter to a normalized value, then read the node in its
// own unit. The reader is a std::function because some rows capture the sampler helpers.
struct NodeCase {
    const char* label;
    BaseParameter parameter;
    float value;
    std::function<double(Conductor&)> node;  // the node property the parameter writes
    double expected;
};

TEST_F(ConductorTest, EachParameterActsOnItsNode) {
    // Both ends of the sampler list are read, so a setting that reached just the first sampler
    // would show. The rows capture these helpers by reference and must not outlive them.
    auto first = [](Conductor& c) -> SXSampler& { return *c.subhowl()->core()->samplers().front(); };
    auto last = [](Conductor& c) -> SXSampler& { return *c.subhowl()->core()->samplers().back(); };
    // Expected values are in the node's unit. Tuning is centred on 0.5 and spans one semitone each
    // way, so 0.75 gives 0.5. The on/off parameters switch at a rounded value: super sustain at
    // 0.6 gives a level of 1, at 0.4 a level of 0.
    const std::vector<NodeCase> cases{
        {"volume", P::volume, 0.5f, [](Conductor& c) { return c.subhowl()->masterAttenuator()->volume(); }, 0.5},
        {"length", P::length, 0, [&](Conductor& c) { return last(c).decayDuration(); }, 0.05},
        {"mod depth", P::modDepth, 0.5f, [&](Conductor& c) { return last(c).pitchADSRSemitones(); }, 50},
        {"mod time decay", P::modTime, 1, [&](Conductor& c) { return last(c).pitchDecayDuration(); }, 2},
        {"mod time release", P::modTime, 1, [&](Conductor& c) { return first(c).pitchReleaseDuration(); }, 2},
        {"attack", P::attack, 1, [&](Conductor& c) { return last(c).attackDuration(); }, 0.5},
        {"release", P::release, 1, [&](Conductor& c) { return last(c).releaseDuration(); }, 5},
        {"glide", P::glide, 0.25f, [&](Conductor& c) { return last(c).glideRate(); }, 0.25},
        {"super sustain level", P::superSustainEnable, 0.6f, [&](Conductor& c) { return last(c).sustainLevel(); }, 1},
        {"super sustain legato", P::superSustainEnable, 0.6f,
         [&](Conductor& c) { return double(last(c).isLegato()); }, 1},
        {"super sustain off", P::superSustainEnable, 0.4f, [&](Conductor& c) { return last(c).sustainLevel(); }, 0},
        {"crush enable", P::crushEnable, 0.6f, [](Conductor& c) { return c.subhowl()->crusher()->mix(); }, 1},
        {"crush rate", P::crushRate, 1, [](Conductor& c) { return c.subhowl()->crusher()->decimation(); }, 0.0333},
        {"tuning", P::tuningSemi, 0.75f, [](Conductor& c) { return c.subhowl()->core()->sampler1Detune(); }, 0.5},
        {"tuning bends", P::tuningSemi, 0.75f, [&](Conductor& c) { return last(c).pitchBend(); }, 0.5},
        {"distortion enable", P::distortEnable, 0.7f,
         [](Conductor& c) { return c.subhowl()->distortionMixer()->balance(); }, 1},
        {"distortion amount", P::distortAmount, 1,
         [](Conductor& c) { return c.subhowl()->distortion()->distortion(); }, 3},
        {"cutoff", P::cutoff, 0.5f, [](Conductor& c) { return c.subhowl()->filter()->cutoffFrequency(); },
         30 + 19970.0 / 64},  // 30 Hz up to 20 kHz along the sixth power: half way is a 64th of the span
        {"resonance", P::resonance, 1, [](Conductor& c) { return c.subhowl()->filter()->resonance(); }, 19},
        {"smash mix, not rounded", P::smashToggle, 0.3f,
         [](Conductor& c) { return c.subhowl()->masterLimiter()->dryWetMix(); }, double(0.3f)},
        {"smash amount", P::smashAmount, 0, [](Conductor& c) { return c.subhowl()->masterLimiter()->threshold(); },
         -20},
        // Values from outside are held to the parameter's range before they are mapped.
        {"volume above range", P::volume, 1.5f, [](Conductor& c) { return c.subhowl()->masterAttenuator()->volume(); },
         1},
        {"cutoff below range", P::cutoff, -3, [](Conductor& c) { return c.subhowl()->filter()->cutoffFrequency(); },
         30},
        {"release below range", P::release, -1, [&](Conductor& c) { return first(c).releaseDuration(); }, 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Drops what earlier rows posted, so that the count of one below belongs to this set
        // alone.
        clearPosted();
        set(c.parameter, c.value);
        // The tolerance is relative above 1 and absolute below it: about 0.034 for the cutoff of
        // 342.03 Hz, but 1e-4 for an attack of 0.5.
        EXPECT_NEAR(c.node(*conductor), c.expected, 1e-4 * std::max(1.0, std::abs(c.expected)));
        auto notes = postedOf(c.parameter.identifier());
        ASSERT_EQ(notes.size(), 1u);
        // The notification carries the normalized value after clamping, neither mapped nor
        // rounded: a cutoff of -3 posts 0, while super sustain at 0.6 posts 0.6 though the node
        // gets 1.
        const float clamped = std::clamp(c.value, 0.0f, 1.0f);
        EXPECT_EQ(*notes[0].notification.value<float>(LocalNotificationCenter::normalizedKey), clamped);
    }
}

TEST_F(ConductorTest, ContinuousParametersReadBackWhatWasSet) {
    // Switches, crush depth and waveform are left out, since they snap to steps and would not
    // return 0.3. Smash toggle belongs here because its value is used as a mix without rounding.
    for (BaseParameter p : {P::volume, P::length, P::modDepth, P::modTime, P::attack, P::release, P::glide,
                            P::crushRate, P::tuningSemi, P::distortAmount, P::cutoff, P::resonance, P::smashToggle,
                            P::smashAmount}) {
        SCOPED_TRACE(p.identifier());
        set(p, 0.3f);
        EXPECT_NEAR(read(p), 0.3f, 1e-6);
    }
}

// Infinities are ignored, not clamped to an end of the range as finite values outside it are. NaN
// needs a check of its own, as it compares false with both bounds and passes through a clamp.
TEST_F(ConductorTest, ValuesThatAreNotNumbersChangeNothing) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        for (BaseParameter p : BaseParameter::allCases()) {
            SCOPED_TRACE(p.identifier());
            const float before = read(p);
            clearPosted();
            set(p, bad);
            EXPECT_EQ(read(p), before);
            // A rejected value must not be announced either, or listeners would show a value that
            // was never applied.
            EXPECT_TRUE(postedOf().empty());
        }
    }
    EXPECT_EQ(conductor->currentSoundIndex(), 0);
    EXPECT_EQ(samplers()[0]->masterVolume(), 1);
}

TEST_F(ConductorTest, CrushDepthSelectsABitDepthOrNothing) {
    struct Step {
        float value;
        double mix, rounding;
        CrushDepth depth;
    };
    // The order matters: 0.5 matches no depth and keeps what the row before it left, here 16 bits
    // with the mix at 0. Placed after the 0.8 row, it would have to expect 8 bits and a mix of 1.
    const std::vector<Step> steps{
        {0.8f, 1, double(0.8f), CrushDepth::bits8},
        {0.0f, 0, 0, CrushDepth::bits16},
        {0.5f, 0, 0, CrushDepth::bits16},  // names no depth: nothing changes
        {0.9f, 1, double(0.9f), CrushDepth::bits6},
        {0.7f, 1, double(0.7f), CrushDepth::bits12},
        {0.75f, 1, double(0.8f), CrushDepth::bits8},  // one decimal: 0.8
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        clearPosted();
        set(P::crushDepth, step.value);
        EXPECT_EQ(conductor->subhowl()->bitDepthDegrader()->mix(), step.mix);
        EXPECT_NEAR(conductor->subhowl()->bitDepthDegrader()->rounding(), step.rounding, 1e-7);
        EXPECT_EQ(conductor->subhowl()->crushDepth(), step.depth);
        // Reading gives the value of the depth in force, not the number that was set: after 0.75
        // it is that of 8 bits.
        EXPECT_EQ(read(P::crushDepth), CrushDepth(step.depth).value());
        EXPECT_EQ(postedOf(P(P::crushDepth).identifier()).size(), 1u);  // notified even when nothing changed
    }
}

TEST_F(ConductorTest, WaveformIndexWrapsOverTheFiles) {
    struct Case {
        float value;
        int64_t index;
    };
    // The value is rounded, then wrapped over the three files: 5.4 becomes 5 and lands on 2, and
    // 2.5 rounds up to 3 and lands on 0. Values outside the range are held to it first, so -4
    // gives 0, and 200 gives 1 where 200 modulo 3 would be 2.
    for (const auto& c : std::vector<Case>{{5.4f, 2}, {1.0f, 1}, {0.4f, 0}, {2.5f, 0}, {200, 1}, {-4, 0}}) {
        SCOPED_TRACE(c.value);
        set(P::waveform, c.value);
        EXPECT_EQ(conductor->currentSoundIndex(), c.index);
        EXPECT_EQ(read(P::waveform), float(c.index));
        for (std::size_t i = 0; i < samplers().size(); ++i)
            EXPECT_EQ(samplers()[i]->masterVolume(), i == std::size_t(c.index) ? 1 : 0) << "sampler " << i;
    }
}

TEST_F(ConductorTest, PitchBendUsesTheRangeOfItsSideAndAddsTheDetune) {
    struct Case {
        float upper, lower, tuning, x;
        double bend, samplerBend;
    };
    // The wheel rests at 0.5, and its distance from there, doubled, scales the range of that side:
    // 0.25 with a lower range of 5 gives (0.25 - 0.5) * 2 * 5 = -2.5. The samplers add the detune:
    // tuning 0.75 turns a bend of 1 into 1.5.
    const std::vector<Case> cases{
        {2, 2, 0.5f, 0.75f, 1.0, 1.0},  {2, 2, 0.75f, 0.75f, 1.0, 1.5}, {2, 12, 0.5f, 0.0f, -12, -12},
        {7, 2, 0.5f, 1.0f, 7, 7},       {7, 2, 0.25f, 0.5f, 0, -0.5},   {3, 5, 0.5f, 0.25f, -2.5, -2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.upper << "/" << c.lower << " tuning " << c.tuning << " x " << c.x);
        conductor->setPitchBendUpperSemitones(c.upper);
        // The lower range is given as a positive number; the downward sign comes from the wheel's
        // position.
        conductor->setPitchBendLowerSemitones(c.lower);
        set(P::tuningSemi, c.tuning);
        conductor->applyPitchBend(c.x);
        EXPECT_NEAR(conductor->subhowl()->core()->sampler1PitchBend(), c.bend, 1e-6);
        for (const auto& sampler : samplers()) EXPECT_NEAR(sampler->pitchBend(), c.samplerBend, 1e-6);
    }
    conductor->applyPitchBend(std::numeric_limits<float>::quiet_NaN());
    conductor->applyPitchBend(std::numeric_limits<float>::infinity());
    // Still the bend of the last row, so neither bad value moved the wheel.
    EXPECT_NEAR(conductor->subhowl()->core()->sampler1PitchBend(), -2.5, 1e-6);
}

TEST_F(ConductorTest, ValueToTextDenormalizesTheInstrumentsParameters) {
    auto text = [&](const std::shared_ptr<AUParameter>& param, std::optional<float> value) {
        // An absent value is passed as a null pointer, the callback's other kind of input.
        return conductor->parameterTree()->implementorStringFromValueCallback()(param.get(),
                                                                                value ? &*value : nullptr);
    };
    // A parameter that is not the conductor's has no mapping to a unit, so its value is printed as
    // it is, with three decimals instead of two.
    auto foreign = AUParameterTree::createParameter("other", "Other", 40, 0, 1, kAudioUnitParameterUnit_Generic,
                                                    std::nullopt, 0);
    EXPECT_EQ(text(conductor->lengthControl()->param(), P(P::length).defaultValue()), "3.00");
    EXPECT_EQ(text(conductor->filterCutoffControl()->param(), 1.0f), "20000.00");
    EXPECT_EQ(text(conductor->smashAmountControl()->param(), 0.0f), "-20.00");
    EXPECT_EQ(text(foreign, 0.5f), "0.500");
    // Without a value the text is a plain zero, not the length's current or default setting.
    EXPECT_EQ(text(conductor->lengthControl()->param(), std::nullopt), "0.000");
}

TEST_F(ConductorTest, CallbacksOutliveTheConductorQuietly) {
    auto param = conductor->volumeMasterControl()->param();
    auto tree = conductor->parameterTree();
    // Lets work already queued finish before the conductor is released.
    conductor->audioQueue()->sync([] {});
    conductor.reset();
    param->setValue(0.2f);
    // Not the 0.2 just set: the value is asked of the conductor, and with none left the answer is
    // 0, as the text is empty.
    EXPECT_EQ(param->value(), 0);
    EXPECT_EQ(param->stringFromValue(), "");
}

TEST_F(ConductorTest, SleepsAndWakesUnlessBackgroundAudioIsOn) {
    conductor->setBackgroundAudioEnabled(true);
    conductor->sleepIfNeeded();
    EXPECT_FALSE(conductor->isSleeping());

    conductor->setBackgroundAudioEnabled(false);
    conductor->wakeIfNeeded();  // never slept: nothing happens
    EXPECT_FALSE(conductor->isSleeping());
    conductor->sleepIfNeeded();
    EXPECT_TRUE(conductor->isSleeping());
    conductor->wakeIfNeeded();
    EXPECT_FALSE(conductor->isSleeping());
}

TEST_F(ConductorTest, FailuresOnSleepingAndWakingAreLoggedAndTheLaterStepsStillRun) {
    // The session refuses every activation change: each step fails, is logged, and the next one still runs.
    session()->setFailure(AVAudioSession::Operation::setActive, NSError("test", 1));
    conductor->sleepIfNeeded();
    // The state must change even though the steps failed; otherwise the waking below would have
    // nothing to do and its two messages would never be logged.
    EXPECT_TRUE(conductor->isSleeping());
    conductor->wakeIfNeeded();
    EXPECT_FALSE(conductor->isSleeping());
    for (const char* step : {"Stopping the engine to sleep failed", "Deactivating the audio session to sleep failed",
                             "Starting the engine on waking failed", "Activating the audio session on waking failed"})
        EXPECT_TRUE(logged(step)) << step;
}

}  // namespace
