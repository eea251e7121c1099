/*
 * Checks the effect nodes at three levels: the parameter trees their units publish, the values
 * that pass from node to unit and kernel, and the sound they make. Two tables drive the first
 * part. One is taken from the kernels' own parameter tables, the other is written by hand, so the
 * two can be held against the units independently. The rendering tests build nodes on a sine
 * source, play them through an offline rig, let some frames pass to settle, and then measure
 * frequency, level or silence.
 */
#include "EffectNodeTable.h"
#include "FilterNodeTable.h"
#include "SXAmplitudeEnvelope.h"
#include "SXAutoPanner.h"
#include "SXAutoWah.h"
#include "SXBitCrusher.h"
#include "SXClipper.h"
#include "SXDynamicRangeCompressor.h"
#include "SXOscillator.h"
#include "SXPhaser.h"
#include "SXPitchShifter.h"
#include "SXStereoFieldLimiter.h"
#include "SXTanhDistortion.h"
#include "SXVariSpeed.h"

#include "AudioComponentDescriptions.h"
#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using SXEffectNodesTest = SonorixEngineFixture;

// One node type as the table-driven tests see it: its expected name and subtype, a maker for fresh
// nodes, and a copy of its kernel's parameter table, where a parameter's index is also its
// address.
struct EffectNodeMember {
    std::string name, subtype;
    std::function<FilterNodeHandle()> make;
    std::vector<SXFilterParameter> parameters;
};

// Builds the row for one node type from the type itself. The name has to be passed in and must
// match the node's registered name, which a test compares with the unit's component name. The
// maker creates a new node on each call, so values set in one check do not carry over to the next.
template <typename Node>
EffectNodeMember effectNode(std::string name) {
    const auto& table = Node::SXKernelType::parameters;
    return {std::move(name), Node::subtype, [] { return filterNodeHandle(Node::make()); },
            {table.begin(), table.end()}};
}

// The rows are built on the first call and shared by the tests after that. A node added here is
// picked up by the default, clamping and ramp checks without further code.
const std::vector<EffectNodeMember>& effectNodes() {
    static const std::vector<EffectNodeMember> members = {
        effectNode<SXTanhDistortion>("SXTanhDistortion"),
        effectNode<SXClipper>("SXClipper"),
        effectNode<SXBitCrusher>("SXBitCrusher"),
        effectNode<SXPitchShifter>("SXPitchShifter"),
        effectNode<SXAutoWah>("SXAutoWah"),
        effectNode<SXDynamicRangeCompressor>("SXDynamicRangeCompressor"),
        effectNode<SXAmplitudeEnvelope>("SXAmplitudeEnvelope"),
        effectNode<SXAutoPanner>("SXAutoPanner"),
        effectNode<SXStereoFieldLimiter>("SXStereoFieldLimiter"),
    };
    return members;
}

static_assert(SXBitCrusher::bitDepthRange == ClosedRange<double>{1, 24} && SXBitCrusher::defaultSampleRate == 10000);
// The ramp duration sits right after a node's last parameter, so its address equals the parameter
// count: 4 for the tanh distortion, 1 for the clipper. The ramp test below relies on this when it
// uses the size of the table as the address.
static_assert(SXTanhDistortion::rampDurationAddress == 4 && SXClipper::rampDurationAddress == 1 &&
              SXBitCrusher::rampDurationAddress == 2 && SXPitchShifter::rampDurationAddress == 3 &&
              SXAutoWah::rampDurationAddress == 3 && SXDynamicRangeCompressor::rampDurationAddress == 4 &&
              SXAmplitudeEnvelope::rampDurationAddress == 4);
static_assert(SXDynamicRangeCompressor::ratioRange == ClosedRange<double>{0.01, 100});
static_assert(SXAmplitudeEnvelope::sustainLevelRange == ClosedRange<double>{0, 99});

// One parameter of a unit's tree as its node's description states it.
struct PublishedParameter {
    AUParameterAddress address;
    const char* identifier;
    const char* displayName;
    AudioUnitParameterUnit unit;
    float min, max, defaultValue;
    // The value shared by nearly every row. A row with other flags states them as its last item,
    // as the ping-pong switch of the stereo delay does.
    AudioUnitParameterOptions flags = 0xC2000000;
};

// One node with the complete list of parameters its unit should publish. An empty list is a claim
// too: the unit must then have no parameters at all.
struct PublishedNode {
    const char* name;
    std::function<std::shared_ptr<SXNode>()> make;
    std::vector<PublishedParameter> parameters;
};

// Wraps a node type's argument-free make in a common signature, so that nodes of different types
// fit in one table and are created only when the test reaches their row.
template <typename Node>
std::function<std::shared_ptr<SXNode>()> madeWithDefaults() {
    return [] { return Node::make(); };
}

// Written out from the nodes' descriptions, not from the tables the units are built from, so that a wrong row in
// one of those tables shows here.
std::vector<PublishedNode> publishedNodes() {
    constexpr auto Generic = kAudioUnitParameterUnit_Generic, Indexed = kAudioUnitParameterUnit_Indexed,
                   Boolean = kAudioUnitParameterUnit_Boolean, Percent = kAudioUnitParameterUnit_Percent,
                   Seconds = kAudioUnitParameterUnit_Seconds, Hz = kAudioUnitParameterUnit_Hertz,
                   Semitones = kAudioUnitParameterUnit_RelativeSemiTones;
    // Chorus and flanger share these four rows and differ in two numbers: the lowest feedback, 0
    // against -0.95, and the default mix, 0.25 against 0.5.
    const auto modulatedDelay = [](float feedbackMin, float dryWetMixDefault) {
        return std::vector<PublishedParameter>{
            {0, "frequency", "Frequency (Hz)", Hz, 0.1f, 10, 1},
            {1, "depth", "Depth 0-1", Generic, 0, 1, 0.25f},
            {2, "feedback", "Feedback 0-1", Generic, feedbackMin, 0.95f, 0},
            {3, "dryWetMix", "Dry Wet Mix 0-1", Generic, 0, 1, dryWetMixDefault},
        };
    };
    auto chorus = modulatedDelay(0, 0.25f);
    // The address jumps from 3 to 5, so this table has to spell out its addresses and the test
    // looks parameters up by address, not by position.
    chorus.push_back({5, "chorusMode", "Chorus Mode", Indexed, 0, 3, 0});
    return {
        {"SXChorus", madeWithDefaults<SXChorus>(), chorus},
        {"SXFlanger", madeWithDefaults<SXFlanger>(), modulatedDelay(-0.95f, 0.5f)},
        {"SXStereoDelay", madeWithDefaults<SXStereoDelay>(),
         {{0, "time", "Delay time (Seconds)", Seconds, 0, 2, 0},
          {1, "feedback", "Feedback (%)", Generic, 0, 1, 0},
          {2, "dryWetMix", "Dry-Wet Mix", Generic, 0, 1, 0.5f},
          {3, "pingPong", "Ping-Pong Mode", Boolean, 0, 1, 0, 0xC0000000}}},
        {"SXVariableDelay", madeWithDefaults<SXVariableDelay>(),
         {{0, "time", "Delay time (Seconds)", Seconds, 0, 10, 0}, {1, "feedback", "Feedback (%)", Generic, 0, 1, 0}}},
        {"SXZitaReverb", madeWithDefaults<SXZitaReverb>(),
         {{0, "predelay", "Delay in ms before reverberation begins.", Generic, 0, 200, 60},
          {1, "crossoverFrequency", "Crossover frequency separating low and middle frequencies (Hz).", Hz, 10, 1000,
           200},
          {2, "lowReleaseTime", "Time (in seconds) to decay 60db in low-frequency band.", Seconds, 0, 10, 3},
          {3, "midReleaseTime", "Time (in seconds) to decay 60db in mid-frequency band.", Seconds, 0, 10, 2},
          {4, "dampingFrequency", "Frequency (Hz) at which the high-frequency T60 is half the middle-band's T60.", Hz,
           10, 22050, 6000},
          {5, "equalizerFrequency1", "Center frequency of second-order Regalia Mitra peaking equalizer section 1.",
           Hz, 10, 1000, 315},
          {6, "equalizerLevel1", "Peak level in dB of second-order Regalia-Mitra peaking equalizer section 1",
           Generic, -100, 10, 0},
          {7, "equalizerFrequency2", "Center frequency of second-order Regalia Mitra peaking equalizer section 2.",
           Hz, 10, 22050, 1500},
          {8, "equalizerLevel2", "Peak level in dB of second-order Regalia-Mitra peaking equalizer section 2",
           Generic, -100, 10, 0},
          {9, "dryWetMix", "0 = all dry, 1 = all wet", Generic, 0, 1, 1}}},
        {"SXCostelloReverb", madeWithDefaults<SXCostelloReverb>(),
         {{0, "feedback", "Feedback", Generic, 0, 1, 0.6f},
          {1, "cutoffFrequency", "Cutoff Frequency", Hz, 12, 20000, 4000}}},
        {"SXFlatFrequencyResponseReverb", madeWithDefaults<SXFlatFrequencyResponseReverb>(),
         {{0, "reverbDuration", "Reverb Duration (Seconds)", Seconds, 0, 10, 0.5f}}},
        {"SXCombFilterReverb", madeWithDefaults<SXCombFilterReverb>(),
         {{0, "reverbDuration", "Reverb Duration (Seconds)", Seconds, 0, 10, 1}}},
        {"SXChowningReverb", madeWithDefaults<SXChowningReverb>(), {}},
        {"SXDynamicRangeCompressor", madeWithDefaults<SXDynamicRangeCompressor>(),
         {{0, "ratio", "Ratio to compress with, a value > 1 will compress", Hz, 0.01f, 100, 1},
          {1, "threshold", "Threshold (in dB) 0 = max", Generic, -100, 0, 0},
          {2, "attackDuration", "Attack duration", Seconds, 0, 1, 0.1f},
          {3, "releaseDuration", "Release duration", Seconds, 0, 1, 0.1f}}},
        {"SXAmplitudeEnvelope", madeWithDefaults<SXAmplitudeEnvelope>(),
         {{0, "attackDuration", "Attack time", Seconds, 0, 99, 0.1f},
          {1, "decayDuration", "Decay time", Seconds, 0, 99, 0.1f},
          {2, "sustainLevel", "Sustain Level", Generic, 0, 99, 1},
          {3, "releaseDuration", "Release time", Seconds, 0, 99, 0.1f}}},
        {"SXAutoWah", madeWithDefaults<SXAutoWah>(),
         {{0, "wah", "Wah Amount", Generic, 0, 1, 0},
          {1, "mix", "Dry/Wet Mix", Percent, 0, 1, 1},
          {2, "amplitude", "Overall level", Generic, 0, 1, 0.1f}}},
        {"SXTanhDistortion", madeWithDefaults<SXTanhDistortion>(),
         {{0, "pregain", "Pregain", Generic, 0, 10, 2},
          {1, "postgain", "Postgain", Generic, 0, 10, 0.5f},
          {2, "positiveShapeParameter", "Positive Shape Parameter", Generic, -10, 10, 0},
          {3, "negativeShapeParameter", "Negative Shape Parameter", Generic, -10, 10, 0}}},
        {"SXClipper", madeWithDefaults<SXClipper>(), {{0, "limit", "Threshold", Generic, 0, 1, 1}}},
        {"SXBitCrusher", madeWithDefaults<SXBitCrusher>(),
         {{0, "bitDepth", "Bit Depth", Generic, 1, 24, 8},
          {1, "sampleRate", "Sample Rate (Hz)", Hz, 0, 20000, 10000}}},
        {"SXPhaser", madeWithDefaults<SXPhaser>(),
         {{0, "notchMinimumFrequency", "Notch Minimum Frequency", Hz, 20, 5000, 100},
          {1, "notchMaximumFrequency", "Notch Maximum Frequency", Hz, 20, 10000, 800},
          {2, "notchWidth", "Between 10 and 5000", Hz, 10, 5000, 1000},
          {3, "notchFrequency", "Between 1.1 and 4", Hz, 1.1f, 4, 1.5f},
          {4, "vibratoMode", "Direct or Vibrato (default)", Generic, 0, 1, 1},
          {5, "depth", "Between 0 and 1", Generic, 0, 1, 1},
          {6, "feedback", "Between 0 and 1", Generic, 0, 1, 0},
          {7, "inverted", "1 or 0", Generic, 0, 1, 0},
          {8, "lfoBPM", "Between 24 and 360", Generic, 24, 360, 30}}},
        {"SXPitchShifter", madeWithDefaults<SXPitchShifter>(),
         {{0, "shift", "Pitch shift (in semitones)", Semitones, -24, 24, 0},
          {1, "windowSize", "Window size (in samples)", Hz, 0, 10000, 1024},
          {2, "crossfade", "Crossfade (in samples)", Hz, 0, 10000, 512}}},
        {"SXAutoPanner", madeWithDefaults<SXAutoPanner>(),
         {{0, "frequency", "Frequency (Hz)", Hz, 0, 100, 10}, {1, "depth", "Depth", Generic, 0, 1, 1}}},
        {"SXStereoFieldLimiter", madeWithDefaults<SXStereoFieldLimiter>(),
         {{0, "amount", "Limiting amount", Generic, 0, 1, 1}}},
        {"SXOscillator", madeWithDefaults<SXOscillator>(),
         {{0, "frequency", "Frequency (Hz)", Hz, 0, 20000, 440},
          {1, "amplitude", "Amplitude", Generic, 0, 10, 1},
          {2, "detuningOffset", "Frequency offset (Hz)", Hz, -1000, 1000, 0},
          {3, "detuningMultiplier", "Frequency detuning multiplier", Generic, 0.9f, 1.11f, 1}}},
    };
}

}  // namespace

TEST_F(SXEffectNodesTest, EachUnitPublishesTheParametersItsNodeDescribes) {
    for (const PublishedNode& n : publishedNodes()) {
        SCOPED_TRACE(n.name);
        auto node = n.make();
        ASSERT_TRUE(node->avAudioUnit());
        auto tree = node->avAudioUnit()->auAudioUnit()->parameterTree();
        ASSERT_TRUE(tree);
        // Together with the lookups below this rules out extra parameters as well as missing ones.
        // For the node with an empty list it is the one check on the tree's content.
        EXPECT_EQ(tree->allParameters().size(), n.parameters.size());
        for (const PublishedParameter& p : n.parameters) {
            // Nested inside the node's trace, so a failure names both the node and the parameter.
            SCOPED_TRACE(p.identifier);
            auto parameter = tree->parameterWithAddress(p.address);
            ASSERT_TRUE(parameter);
            EXPECT_EQ(parameter->identifier(), p.identifier);
            EXPECT_EQ(parameter->displayName(), p.displayName);
            EXPECT_EQ(parameter->unit(), p.unit);
            EXPECT_FLOAT_EQ(parameter->minValue(), p.min);
            EXPECT_FLOAT_EQ(parameter->maxValue(), p.max);
            // Read from a node that was just made, so this is the default as it arrived in the
            // unit, not merely the figure in a table.
            EXPECT_FLOAT_EQ(parameter->value(), p.defaultValue);
            EXPECT_EQ(parameter->flags(), p.flags);
        }
    }
}

TEST_F(SXEffectNodesTest, EachNodePublishesItsTableRegistersItsUnitAndStartsAtItsDefaults) {
    // The same nodes as their own kernel tables describe them, with the registration added. This
    // catches a unit that drifts from its table, while the hand-written list above catches a wrong
    // table.
    for (const auto& m : effectNodes()) {
        SCOPED_TRACE(m.name);
        auto h = m.make();
        ASSERT_TRUE(h.unit);
        const auto description = h.unit->componentDescription();
        EXPECT_EQ(description.componentType, fourCC("aufx"));
        EXPECT_EQ(description.componentSubType, fourCC(m.subtype));
        EXPECT_EQ(description.componentManufacturer, fourCC("Snrx"));
        EXPECT_EQ(h.unit->componentName(), "Local " + m.name);
        // The envelope counts as started here as well, although it stays silent until its start is
        // called; the flag says nothing about its gate.
        EXPECT_TRUE(h.toggle->isStarted());
        auto tree = h.unit->parameterTree();
        // Walks the addresses from 0 upwards, which works because the nodes in this list number
        // their parameters without gaps.
        for (AUParameterAddress a = 0; a < m.parameters.size(); ++a) {
            auto parameter = tree->parameterWithAddress(a);
            ASSERT_TRUE(parameter);
            EXPECT_EQ(parameter->identifier(), m.parameters[a].identifier);
            EXPECT_EQ(parameter->flags(), 0xC2000000u);
            EXPECT_EQ(h.value(a), m.parameters[a].defaultValue);
        }
    }
}

TEST_F(SXEffectNodesTest, TheNodeKeepsWhatIsSetWhileTheKernelClampsIt) {
    // One value set on a fresh node. The node must give back value unchanged, while its unit must
    // report kernel, the figure the processing works with.
    struct Case {
        const char* member;
        AUParameterAddress address;
        double value;
        float kernel;
    };
    // A bit depth of 30 is cut to 24 and one of 0 is raised to 1. The compressor's ratio of 0.5
    // lies inside its range of 0.01 to 100 and passes as it is. The envelope's sustain of 150 also
    // passes, though its range ends at 99.
    const Case cases[] = {
        {"SXBitCrusher", 0, 30, 24},         {"SXBitCrusher", 0, 0, 1},        {"SXBitCrusher", 1, 25000, 20000},
        {"SXClipper", 0, -0.2, 0},           {"SXTanhDistortion", 3, -12, -10}, {"SXPitchShifter", 0, 30, 24},
        {"SXPitchShifter", 0, -30, -24},     {"SXAutoWah", 1, 3, 1},            {"SXDynamicRangeCompressor", 0, 0.5, 0.5},
        {"SXAmplitudeEnvelope", 2, 150, 150},
        // Used as given, past their ranges too.
        {"SXAutoPanner", 0, 500, 500},       {"SXAutoPanner", 1, 3, 3},        {"SXStereoFieldLimiter", 0, -1, -1},
    };
    for (const Case& c : cases) {
        for (const auto& m : effectNodes()) {
            // A case finds its node by this exact name, so its spelling has to follow the table's.
            if (m.name != c.member) continue;
            SCOPED_TRACE(m.name + " := " + std::to_string(c.value));
            auto h = m.make();
            h.setValue(c.address, c.value);
            EXPECT_EQ(h.value(c.address), c.value);
            // This reads through the unit, where the line before reads the node's own copy. For a
            // bit depth of 30 the two differ: 30 on the node, 24 in the kernel.
            EXPECT_EQ(h.unit->parameterWithAddress(c.address), c.kernel);
        }
    }
    // Ramp lengths and their read-backs.
    for (const auto& m : effectNodes()) {
        auto h = m.make();
        // One past the last parameter, which is where these nodes put their ramp duration.
        const auto rampAddress = AUParameterAddress(m.parameters.size());
        h.setRampDuration(0.5);
        // Seconds become samples at 44100 Hz: 0.5 s gives 22050 and, further down, 0.1 s gives
        // 4410.
        EXPECT_EQ(h.ramp(0)->getDurationInSamples(), 22050) << m.name;
        // The ramp duration cannot be read back through its address. The unit answers 0 although
        // 0.5 was just set, so the ramp itself has to be asked.
        EXPECT_EQ(h.unit->parameterWithAddress(rampAddress), 0.0f) << m.name;
        h.setRampDuration(0.1);
        EXPECT_EQ(h.ramp(0)->getDurationInSamples(), 4410) << m.name;
    }
}

TEST_F(SXEffectNodesTest, ThePitchShifterDoublesAndHalvesASineAndShiftsOnAStraightLine) {
    OfflineChainRig rig;
    auto source = rig.source(0.25f, 440);
    // Twelve semitones are one octave, a factor of 2, so 440 Hz should come out at 880 and, with
    // -12, at 220. Both tolerances are 2.5 percent of the expected frequency.
    auto shifter = SXPitchShifter::make(source, 12);
    rig.play(shifter);
    // These frames are thrown away. They span four of the shifter's default windows of 1024
    // samples, so the measurement does not include the start.
    rig.render(4096);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(rig.render(16384), 44100, 50, 0, 16384), 880, 22);  // sidebands at the window's rate pull the peak a little
    // Without a ramp the new shift applies at once; a glide from 12 to -12 would smear the peak
    // that is measured next.
    shifter->setRampDuration(0);
    shifter->setShift(-12);
    rig.render(4096);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(rig.render(16384), 44100, 50, 0, 16384), 220, 5.5);

    // 0 -> 12 over 0.1 s: the kernel's shift moves along a straight line over 4410 samples, in steps of 8 frames.
    auto glide = SXPitchShifter::make(source);
    rig.play(glide);
    // The node renders at shift 0 first, so the ramp set below starts from a running kernel.
    rig.render(512);
    glide->setRampDuration(0.1);
    glide->setShift(12);
    const auto& ramp = *filterNodeHandle(glide).ramp(0);
    for (int block = 0; block < 5; ++block) {
        rig.render(512);
        // The value read after a block belongs to the start of its last step of 8 frames, hence
        // the -8. After the first block that is 504 / 4410 of the way, a shift of about 1.37;
        // after the fifth it is 2552 / 4410, about 6.94. The tolerance allows one step, 12 * 8 /
        // 4410 or about 0.022, plus a little for rounding.
        const double progress = std::min(1.0, double(512 * (block + 1) - 8) / 4410.0);
        EXPECT_NEAR(ramp.getValue(), 12 * progress, 12 * 8 / 4410.0 + 1e-3) << block;
    }
}

TEST_F(SXEffectNodesTest, TheCompressorReportsItsAmountAndTheEnvelopeGatesItsInput) {
    OfflineChainRig rig;
    auto source = rig.source(0.5f, 440);
    auto compressor = SXDynamicRangeCompressor::make(source, 8, -30, 0.001, 0.05);
    // Nothing has been rendered yet, so there is no compression to report.
    EXPECT_EQ(compressor->compressionAmount(), 0);
    rig.play(compressor);
    const auto out = rig.render(8192);
    EXPECT_GT(compressor->compressionAmount(), 0.1);
    // The first 4096 frames are left out, since the compressor needs its attack to take hold.
    // After that the sine of 0.5 must stay under 0.2.
    EXPECT_LT(SignalAnalysis::peak(SignalAnalysis::slice(out, 4096, 4096)), 0.2);
    compressor->stop();
    // One block is rendered in the stopped state before the amount is read again.
    rig.render(512);
    EXPECT_EQ(compressor->compressionAmount(), 0);

    // Attack, decay and release of 0.01 s are 441 samples each, so the 8192 frames rendered after
    // each change are far more than a stage needs to finish.
    auto envelope = SXAmplitudeEnvelope::make(source, 0.01, 0.01, 0.5, 0.01);
    rig.play(envelope);
    EXPECT_TRUE(envelope->isStarted());
    EXPECT_TRUE(SignalAnalysis::isSilent(rig.render(2048), 0));  // silent until start
    envelope->start();
    rig.render(8192);
    EXPECT_NEAR(SignalAnalysis::peak(rig.render(4096)), 0.25, 0.01);  // sustain 0.5 of 0.5
    envelope->internalAU()->setShouldBypassEffect(true);                // bypass releases
    rig.render(8192);
    EXPECT_LT(SignalAnalysis::peak(rig.render(1024)), 1e-3);
}

// A sine through tanh distortion, a pitch shifter, a varispeed and a compressor: each stage acts where it should,
// and silence gives silence.
TEST_F(SXEffectNodesTest, AnOfflineChainActsStageByStageAndSilenceGivesSilence) {
    OfflineChainRig rig;
    auto source = rig.source(0.5f, 220);
    auto tanh = SXTanhDistortion::make(source, 4, 0.5);
    auto shifter = SXPitchShifter::make(tanh, 12);
    auto varispeed = SXVariSpeed::make(shifter, 0.5);
    auto compressor = SXDynamicRangeCompressor::make(varispeed, 10, -30, 0.001, 0.05);
    const double rate = SXSettings::sampleRate();

    // The whole chain is connected from the beginning, and playing a node makes it the output.
    // Moving the output one stage further each time lets every stage be measured with the earlier
    // ones feeding it.
    rig.play(tanh);
    rig.render(4096);
    auto shaped = rig.render(8192);
    // A pure sine has nothing at 660 Hz. A third harmonic of at least a tenth of the 220 Hz tone
    // shows that the tanh curve really bends the wave.
    EXPECT_GT(SignalAnalysis::toneAmplitude(shaped, 660, rate), 0.1 * SignalAnalysis::toneAmplitude(shaped, 220, rate));

    rig.play(shifter);
    rig.render(4096);
    // One octave up from 220 Hz; the added harmonics must not displace the fundamental as the
    // strongest tone.
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(rig.render(16384), rate, 50, 600, 16384), 440, 11);

    rig.play(varispeed);  // half speed: back down an octave
    rig.render(4096);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(rig.render(16384), rate, 50, 300, 16384), 220, 6);

    rig.play(compressor);
    rig.render(8192);
    const auto squeezed = rig.render(8192);
    EXPECT_GT(compressor->compressionAmount(), 0.05);
    // Measured on the tanh stage's output recorded earlier, so the limit compares the end of the
    // chain with its first stage.
    const double inputPeak = SignalAnalysis::peak(shaped);
    EXPECT_LT(SignalAnalysis::peak(squeezed), 0.5 * inputPeak);

    auto generator = std::dynamic_pointer_cast<TestGainGeneratorUnit>(source->avAudioUnit()->auAudioUnit());
    // Silences the source at its generator and leaves every node running, so anything still heard
    // would come from the effects themselves.
    generator->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, 0);
    // Lets the sound still held in the shifter, the varispeed and the compressor's release run out
    // before silence is demanded.
    rig.render(8192);
    EXPECT_TRUE(SignalAnalysis::isSilent(rig.render(4096), 1e-6));
}
