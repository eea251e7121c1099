/*
 * Tests the factory that turns an internal effect's name into a started audio unit attached to the
 * engine. One table holds the expected entries with the values their units must show: the build
 * test reads those values back from the finished unit, and the render test takes the names from
 * the same table. Build checks compare the engine's attached nodes before and after a call, so the
 * snapshot has to come first. Render checks drive the returned unit offline from a source; the
 * noise source must be registered before it is instantiated, and given its burst length before the
 * rig plays.
 */
#include "SXAudioUnitManager+InternalEffects.h"

#include "AUParameterHelpers.h"
#include "AVAudioEngine.h"
#include "AVAudioUnitDelay.h"
#include "AVAudioUnitTimePitch.h"
#include "AVAudioUnitVarispeed.h"
#include "MusicDevice.h"
#include "OfflineChainRig.h"
#include "SXAudioUnit.h"
#include "SXAudioUnitBase.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// One value of a built unit, read back the way a host reads it.
struct Read {
    // Shown when the comparison fails, so a failure names the parameter and not just two numbers.
    std::string what;
    // Runs against the finished unit, not when the table is built. A getter that finds nothing
    // leaves or returns NaN, which is near no expected value, so the check fails instead of
    // passing by chance.
    std::function<double(const AVAudioUnit&)> get;
    double expected;
};

// A parameter of the unit's tree, by identifier.
Read tree(const std::string& identifier, double expected) {
    // The getter keeps its own copy of the identifier, because the table outlives the argument.
    return {identifier,
            [identifier](const AVAudioUnit& unit) -> double {
                auto tree = unit.auAudioUnit()->parameterTree();
                auto parameter = tree ? parameterForKey(*tree, identifier) : nullptr;
                // A unit without a tree and a tree without this identifier both end here as NaN,
                // so a misspelt identifier fails the test.
                return parameter ? parameter->value() : NAN;
            },
            expected};
}

// A platform unit's parameter in the global scope, in the unit's own terms (percent where it counts in percent).
Read parameter(AudioUnitParameterID id, double expected) {
    return {"parameter " + std::to_string(id),
            [id](const AVAudioUnit& unit) -> double {
                // The call's status is not looked at. If it fails without writing a value, the NaN
                // set here stays and the comparison fails.
                AudioUnitParameterValue value = NAN;
                AudioUnitGetParameter(unit.audioUnit(), id, kAudioUnitScope_Global, 0, &value);
                return value;
            },
            expected};
}

// Reads a property that a unit offers through its own class and not through a parameter. Unit has
// to be named at the call, since it can't be deduced from a lambda; the lambdas must capture
// nothing, so that they convert to the plain function pointer. The cast is to a reference, so a
// unit of another class throws std::bad_cast and fails the test.
template <typename Unit>
Read accessor(const std::string& what, double (*get)(const Unit&), double expected) {
    return {what, [get](const AVAudioUnit& unit) { return get(dynamic_cast<const Unit&>(unit)); }, expected};
}

// One row of the table and the parameter of the build test.
struct InternalEffectCase {
    // Without the "Local " prefix, which the build test puts in front itself. It also becomes part
    // of a test's name, so it must be unique and hold only letters, digits and underscores.
    std::string name;
    // May be empty, as for "SXDCBlock": the test then checks only that the unit is built, attached
    // and, where it can tell, playing.
    std::vector<Read> reads;
};

// GoogleTest finds this by the type's namespace and uses it to print the parameter. Without it a
// failure would show the struct as raw bytes.
void PrintTo(const InternalEffectCase& c, std::ostream* os) { *os << c.name; }

// Every entry of the factory with the values its unit must show. Wrappers of platform units are read through
// the platform unit, in its units (the distortion unit's fractions are percentages).
const std::vector<InternalEffectCase>& internalEffectCases() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A new factory entry needs a row here, and the expected count of 53 further down has
    // to follow.
    static const std::vector<InternalEffectCase> cases = {
        {"SXAmplitudeEnvelope",
         {tree("attackDuration", 0.1), tree("decayDuration", 0.1), tree("sustainLevel", 1),
          tree("releaseDuration", 0.1)}},
        {"SXAutoWah", {tree("wah", 0), tree("mix", 1), tree("amplitude", 0.1)}},
        {"SXBandPassButterworthFilter", {tree("centerFrequency", 2000), tree("bandwidth", 100)}},
        {"SXBandRejectButterworthFilter", {tree("centerFrequency", 3000), tree("bandwidth", 2000)}},
        {"SXBitCrusher", {tree("bitDepth", 8), tree("sampleRate", 10000)}},
        {"SXBooster", {tree("leftGain", 1), tree("rightGain", 1)}},
        {"SXChorus",
         {tree("frequency", 1), tree("depth", 0.25), tree("feedback", 0), tree("dryWetMix", 0.25),
          tree("chorusMode", 0)}},
        {"SXChowningReverb", {}},
        {"SXClipper", {tree("limit", 1)}},
        {"SXCombFilterReverb", {tree("reverbDuration", 1)}},
        {"SXCompressor",
         {parameter(0, -20), parameter(1, 5), parameter(4, 0.001), parameter(5, 0.05), parameter(6, 0)}},
        {"SXCostelloReverb", {tree("feedback", 0.6), tree("cutoffFrequency", 4000)}},
        {"SXDCBlock", {}},
        {"SXDecimator", {parameter(3, 50), parameter(4, 0), parameter(15, 100)}},
        {"SXDelay",
         {accessor<AVAudioUnitDelay>("delayTime", [](const AVAudioUnitDelay& u) { return u.delayTime(); }, 1),
          accessor<AVAudioUnitDelay>("feedback", [](const AVAudioUnitDelay& u) { return double(u.feedback()); }, 50),
          accessor<AVAudioUnitDelay>("lowPassCutoff",
                                     [](const AVAudioUnitDelay& u) { return double(u.lowPassCutoff()); }, 15000),
          accessor<AVAudioUnitDelay>("wetDryMix", [](const AVAudioUnitDelay& u) { return double(u.wetDryMix()); },
                                     50)}},
        {"SXDistortion",
         {parameter(0, 0.1), parameter(1, 1), parameter(2, 50), parameter(3, 50), parameter(4, 0), parameter(5, 50),
          parameter(6, 50), parameter(7, 50), parameter(8, 50), parameter(9, 50), parameter(10, 100),
          parameter(11, 100), parameter(12, 50), parameter(13, 0), parameter(14, -6), parameter(15, 50)}},
        {"SXDynamicRangeCompressor",
         {tree("ratio", 1), tree("threshold", 0), tree("attackDuration", 0.1), tree("releaseDuration", 0.1)}},
        // The node sets its unit's values on the direct path, which holds the two durations to 20 ... 500.
        {"SXDynaRageCompressor",
         {tree("ratio", 1), tree("threshold", 0), tree("attackDuration", 20), tree("releaseDuration", 20),
          tree("rage", 0.1)}},
        {"SXEqualizerFilter", {tree("centerFrequency", 1000), tree("bandwidth", 100), tree("gain", 10)}},
        {"SXFader",
         {tree("leftGain", 1), tree("rightGain", 1), tree("taper", 1), tree("skew", 0), tree("offset", 0)}},
        {"SXFlanger", {tree("frequency", 1), tree("depth", 0.25), tree("feedback", 0), tree("dryWetMix", 0.5)}},
        {"SXFlatFrequencyResponseReverb", {tree("reverbDuration", 0.5)}},
        {"SXFormantFilter",
         {tree("centerFrequency", 1000), tree("attackDuration", 0.007), tree("decayDuration", 0.04)}},
        {"SXHighPassButterworthFilter", {tree("cutoffFrequency", 500)}},
        {"SXHighPassFilter", {parameter(0, 6900), parameter(1, 0)}},
        {"SXHighShelfFilter", {parameter(0, 10000), parameter(1, 0)}},
        {"SXHighShelfParametricEqualizerFilter", {tree("centerFrequency", 1000), tree("gain", 1), tree("q", 0.707)}},
        {"SXKorgLowPassFilter", {tree("cutoffFrequency", 1000), tree("resonance", 1), tree("saturation", 0)}},
        {"SXLowPassButterworthFilter", {tree("cutoffFrequency", 1000)}},
        {"SXLowPassFilter", {parameter(0, 6900), parameter(1, 0)}},
        {"SXLowShelfFilter", {parameter(0, 80), parameter(1, 0)}},
        {"SXLowShelfParametricEqualizerFilter", {tree("cornerFrequency", 1000), tree("gain", 1), tree("q", 0.707)}},
        {"SXModalResonanceFilter", {tree("frequency", 500), tree("qualityFactor", 50)}},
        {"SXMoogLadder", {tree("cutoffFrequency", 1000), tree("resonance", 0.5)}},
        {"SXPanner", {tree("pan", 0)}},
        {"SXPeakingParametricEqualizerFilter", {tree("centerFrequency", 1000), tree("gain", 1), tree("q", 0.707)}},
        {"SXPhaser",
         {tree("notchMinimumFrequency", 100), tree("notchMaximumFrequency", 800), tree("notchWidth", 1000),
          tree("notchFrequency", 1.5), tree("vibratoMode", 1), tree("depth", 1), tree("feedback", 0),
          tree("inverted", 0), tree("lfoBPM", 30)}},
        {"SXPitchShifter", {tree("shift", 0), tree("windowSize", 1024), tree("crossfade", 512)}},
        {"SXResonantFilter", {tree("frequency", 4000), tree("bandwidth", 1000)}},
        {"SXRhinoGuitarProcessor",
         {tree("preGain", 5), tree("postGain", 0.7), tree("lowGain", 0), tree("midGain", 0), tree("highGain", 0),
          tree("distortion", 1)}},
        {"SXRingModulator", {parameter(10, 100), parameter(11, 100), parameter(12, 50), parameter(15, 100)}},
        {"SXRolandTB303Filter",
         {tree("cutoffFrequency", 500), tree("resonance", 0.5), tree("distortion", 2),
          tree("resonanceAsymmetry", 0.5)}},
        {"SXStereoDelay", {tree("time", 0), tree("feedback", 0), tree("dryWetMix", 0.5), tree("pingPong", 0)}},
        {"SXStringResonator", {tree("fundamentalFrequency", 100), tree("feedback", 0.95)}},
        {"SXTanhDistortion",
         {tree("pregain", 2), tree("postgain", 0.5), tree("positiveShapeParameter", 0),
          tree("negativeShapeParameter", 0)}},
        {"SXThreePoleLowpassFilter", {tree("distortion", 0.5), tree("cutoffFrequency", 1500), tree("resonance", 0.5)}},
        {"SXTimePitch",
         {accessor<AVAudioUnitTimePitch>("rate", [](const AVAudioUnitTimePitch& u) { return double(u.rate()); }, 1),
          accessor<AVAudioUnitTimePitch>("pitch", [](const AVAudioUnitTimePitch& u) { return double(u.pitch()); }, 0),
          accessor<AVAudioUnitTimePitch>("overlap", [](const AVAudioUnitTimePitch& u) { return double(u.overlap()); },
                                         8)}},
        {"SXToneComplementFilter", {tree("halfPowerPoint", 1000)}},
        {"SXToneFilter", {tree("halfPowerPoint", 1000)}},
        {"SXTremolo", {tree("frequency", 10), tree("depth", 1)}},
        {"SXVariableDelay", {tree("time", 0), tree("feedback", 0)}},
        {"SXVariSpeed",
         {accessor<AVAudioUnitVarispeed>("rate", [](const AVAudioUnitVarispeed& u) { return double(u.rate()); }, 1)}},
        {"SXZitaReverb",
         {tree("predelay", 60), tree("crossoverFrequency", 200), tree("lowReleaseTime", 3), tree("midReleaseTime", 2),
          tree("dampingFrequency", 6000), tree("equalizerFrequency1", 315), tree("equalizerLevel1", 0),
          tree("equalizerFrequency2", 1500), tree("equalizerLevel2", 0), tree("dryWetMix", 1)}},
    };
    return cases;
}

// Copies the names in table order. The render test uses these strings as its parameter, since it
// needs no expected values.
std::vector<std::string> internalEffectNames() {
    std::vector<std::string> names;
    for (const auto& c : internalEffectCases()) names.push_back(c.name);
    return names;
}

// Whether a framework unit is running; none for a platform unit (its node's start shows in its parameters).
std::optional<bool> frameworkUnitPlaying(const AUAudioUnit& unit) {
    // Two base classes offer isPlaying, so both are tried. An empty result means that the question
    // doesn't apply, not that the unit is stopped, and the caller must skip its check then.
    if (auto* base = dynamic_cast<const SXAudioUnitBase*>(&unit)) return base->isPlaying();
    if (auto* older = dynamic_cast<const SXAudioUnit*>(&unit)) return older->isPlaying();
    return std::nullopt;
}

// The engine's nodes that `after` has and `before` had not.
std::vector<std::shared_ptr<AVAudioNode>> added(const std::vector<std::shared_ptr<AVAudioNode>>& before,
                                                const std::vector<std::shared_ptr<AVAudioNode>>& after) {
    // Nodes are compared by pointer, so a second node of the same class still counts as new. The
    // result keeps the order of `after`.
    std::vector<std::shared_ptr<AVAudioNode>> result;
    for (const auto& node : after)
        if (std::find(before.begin(), before.end(), node) == before.end()) result.push_back(node);
    return result;
}

// White noise at half scale for its first `burstFrames` frames, then silence.
class NoiseBurstUnit : public AUAudioUnit {
public:
    // Used both to register the class and to instantiate it. The two must agree, or the lookup
    // would not find this class.
    static AudioComponentDescription description() {
        return {kAudioUnitType_Generator, fourCharCode("nbst"), fourCharCode("Test"), 0, 0};
    }
    NoiseBurstUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions o) : AUAudioUnit(d, o) {
        // There is an output bus only: the unit makes its own signal and never calls the block for
        // pulling input.
        outputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::output,
                                             {AUAudioUnitBus::make(SXSettings::audioFormat())});
    }
    std::shared_ptr<AUAudioUnitBusArray> outputBusses() override { return outputs_; }
    AUInternalRenderBlock internalRenderBlock() override {
        // The block holds a bare `this`, so the unit must outlive it. Position and seed live in
        // the unit and not in the block, so the burst runs on across render calls instead of
        // starting again with each buffer.
        return [this](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frames, int64_t,
                      AudioBufferList* out, const AURenderEvent*, const AURenderPullInputBlock&) -> OSStatus {
            for (AUAudioFrameCount f = 0; f < frames; ++f, ++rendered_) {
                // Unsigned arithmetic wraps at 2^32, which the generator relies on. The same seed
                // gives the same noise in each run, so a failing frame can be found again.
                seed_ = seed_ * 1664525u + 1013904223u;
                // The upper 24 bits fit a float exactly. A value of 0 gives 0.5 * (0 - 1) = -0.5,
                // 2^23 gives 0.5 * (1 - 1) = 0, and the largest, 2^24 - 1, stays just below 0.5.
                const float noise = 0.5f * (float(seed_ >> 8) / float(1u << 23) - 1.0f);
                const float value = rendered_ < burstFrames ? noise : 0.0f;
                // Each channel has a buffer of its own and gets the same sample, so this needs
                // float samples that aren't interleaved.
                for (UInt32 b = 0; b < out->mNumberBuffers; ++b) static_cast<float*>(out->mBuffers[b].mData)[f] = value;
            }
            return noErr;
        };
    }

    // Stays 0, which means silence from the first frame, until the test sets it. It is read while
    // rendering, so set it before playback starts.
    std::size_t burstFrames = 0;

private:
    std::shared_ptr<AUAudioUnitBusArray> outputs_;
    // Counts frames over the unit's whole life and is not reset when resources are allocated, so
    // one unit plays its burst once.
    std::size_t rendered_ = 0;
    uint32_t seed_ = 12345;
};

// Gives the tests that need the engine a suite name of their own. GoogleTest doesn't allow TEST
// and TEST_F in one suite, and the plain tests below use the name without "Test" at the end.
class SXAudioUnitManagerInternalEffectsTest : public SonorixEngineFixture {};

}  // namespace

// The list is in code-point order, so upper case sorts before lower case wherever two names first differ in case.
TEST(SXAudioUnitManagerInternalEffects, ListsTheNamesInCodePointOrder) {
    const auto& names = SXAudioUnitManagerInternalEffects::internalAudioUnits();
    EXPECT_EQ(names.size(), 53u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Same address, so the list is one lasting object and callers may hold on to the reference.
    EXPECT_EQ(&names, &SXAudioUnitManagerInternalEffects::internalAudioUnits());

    // The first three pairs are the ones a sort that ignores case would turn round: 'R' (0x52)
    // comes before 'm' (0x6D), 'L' (0x4C) before 'i' (0x69) and 'S' (0x53) before 'a' (0x61). The
    // last two hold in either order.
    const std::pair<const char*, const char*> inOrder[] = {
        {"SXDynaRageCompressor", "SXDynamicRangeCompressor"},
        {"SXPeakLimiter", "SXPeakingParametricEqualizerFilter"},
        {"SXVariSpeed", "SXVariableDelay"},
        {"SXAmplitudeEnvelope", "SXAutoWah"},
        {"SXTremolo", "SXVariSpeed"},
    };
    for (const auto& [earlier, later] : inOrder) {
        auto first = std::find(names.begin(), names.end(), earlier);
        auto second = std::find(names.begin(), names.end(), later);
        // A missing name gives end(), which would still compare as later than any found name. Both
        // are therefore checked before their positions are.
        ASSERT_NE(first, names.end()) << earlier;
        ASSERT_NE(second, names.end()) << later;
        EXPECT_LT(first, second) << earlier << " before " << later;
    }
    EXPECT_EQ(names.front(), "SXAmplitudeEnvelope");
    EXPECT_EQ(names.back(), "SXZitaReverb");
    // Offered but not built, and built but not offered.
    EXPECT_NE(std::find(names.begin(), names.end(), "SXPeakLimiter"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "SXCompressor"), names.end());
}

// Every name offered, "SXPeakLimiter" aside, is one the factory builds.
TEST(SXAudioUnitManagerInternalEffects, EveryListedNameButThePeakLimiterHasAnEntry) {
    const auto built = internalEffectNames();
    // As many as the list offers, though the two sets differ by one name each way: 53 offered,
    // less "SXPeakLimiter", plus "SXCompressor", makes 53 again.
    EXPECT_EQ(built.size(), 53u);
    for (const auto& name : SXAudioUnitManagerInternalEffects::internalAudioUnits()) {
        if (name != "SXPeakLimiter") {
            EXPECT_NE(std::find(built.begin(), built.end(), name), built.end()) << name;
        }
    }
}

// The flag says whether the name is asked for with the "Local " prefix. Both spellings must lead
// to the same unit with the same values.
class SXInternalEffectBuildTest : public SonorixEngineFixture,
                                  public ::testing::WithParamInterface<std::tuple<InternalEffectCase, bool>> {};

// The node is built with the listed values and started; the caller gets its platform unit, attached to the
// engine, and nothing else of the node's stays in the engine.
TEST_P(SXInternalEffectBuildTest, GivesTheStartedUnitWithTheListedValues) {
    const auto& [effect, local] = GetParam();
    auto engine = SXManager::engine();
    // Taken before the effect is created. Later, the new nodes could no longer be told from those
    // the engine already had.
    const auto before = engine->attachedNodes();

    auto unit = SXAudioUnitManagerInternalEffects::createInternalEffect(local ? "Local " + effect.name : effect.name);

    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->engine(), engine);
    const auto newNodes = added(before, engine->attachedNodes());
    // Exactly one: a helper node left attached by the effect's wrapper would make it two. This
    // also guards the front() that follows.
    ASSERT_EQ(newNodes.size(), 1u);
    EXPECT_EQ(newNodes.front(), unit);
    if (auto playing = frameworkUnitPlaying(*unit->auAudioUnit())) {
        EXPECT_TRUE(*playing);
    }
    // The tolerance has a fixed part for expected zeros and a relative part for large values. For
    // 10000 it is 1e-6 + 0.01, for 0 it is 1e-6. That leaves room for values kept as float: 0.1 as
    // a float is off by about 1.5e-9.
    for (const auto& read : effect.reads)
        EXPECT_NEAR(read.get(*unit), read.expected, 1e-6 + 1e-6 * std::abs(read.expected)) << read.what;
}

// Combine pairs each row with both flags, so 53 rows make 106 tests. The suffix keeps names
// unique, as in "SXMoogLadder" and "SXMoogLadder_Local"; GoogleTest refuses duplicates.
INSTANTIATE_TEST_SUITE_P(EveryEntry, SXInternalEffectBuildTest,
                         ::testing::Combine(::testing::ValuesIn(internalEffectCases()), ::testing::Bool()),
                         [](const auto& info) {
                             return std::get<0>(info.param).name + (std::get<1>(info.param) ? "_Local" : "");
                         });

// Names with no entry build nothing, attach nothing and say nothing.
TEST_F(SXAudioUnitManagerInternalEffectsTest, NamesWithoutAnEntryGiveNone) {
    auto engine = SXManager::engine();
    const auto before = engine->attachedNodes();
    // The match is exact after at most one "Local " has been taken off. Other letter case in the
    // prefix or the name, a trailing space and a doubled prefix must therefore all miss.
    for (const char* name : {"SXPeakLimiter", "Local SXPeakLimiter", "sxmoogladder", "SXMOOGLADDER",
                             "local SXMoogLadder", "Local sxMoogLadder", "SXMoogLadder ", "Local Local SXMoogLadder",
                             "Reverb", ""}) {
        EXPECT_EQ(SXAudioUnitManagerInternalEffects::createInternalEffect(name), nullptr) << name;
    }
    EXPECT_EQ(engine->attachedNodes().size(), before.size());
    // An unknown name is an ordinary answer here, told by the null result alone. The manager's
    // createEffect is the one that writes a message for it.
    EXPECT_TRUE(capture.entries().empty());
}

// Two builds give two units: the factory keeps nothing between calls.
TEST_F(SXAudioUnitManagerInternalEffectsTest, EachCallBuildsANewUnit) {
    auto first = SXAudioUnitManagerInternalEffects::createInternalEffect("SXMoogLadder");
    auto second = SXAudioUnitManagerInternalEffects::createInternalEffect("Local SXMoogLadder");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The wrapped units are compared as well, since two different nodes could still share one unit
    // underneath.
    EXPECT_NE(first->auAudioUnit(), second->auAudioUnit());
}

// The tremolo's new table is a positive sine: a steady input swings between silence and its full level.
TEST_F(SXAudioUnitManagerInternalEffectsTest, TheTremoloSwingsBetweenSilenceAndFullLevel) {
    OfflineChainRig rig;
    auto source = rig.source(0.5f);
    auto tremolo = SXAudioUnitManagerInternalEffects::createInternalEffect("SXTremolo");
    ASSERT_NE(tremolo, nullptr);
    // A node has to be attached before it can be connected. The tremolo needs no such line,
    // because the factory hands it over already attached.
    SXManager::engine()->attach(source->avAudioUnit());
    SXManager::engine()->connect(source->avAudioUnit(), tremolo, SXSettings::audioFormat());
    rig.play(std::make_shared<SXNode>(tremolo, false));
    const auto out = rig.render(std::size_t(0.3 * SXSettings::sampleRate()));
    // Taking the smallest and largest element of an empty range would be undefined, so an empty
    // render stops the test here.
    ASSERT_FALSE(out.empty());
    // Drops the first third as settling time. Of 0.3 s, 0.2 s remain, which is two full swings at
    // the effect's 10 Hz, so both the lowest and the highest point are in the slice.
    const auto settled = SignalAnalysis::slice(out, out.size() / 3, out.size());
    EXPECT_NEAR(*std::min_element(settled.begin(), settled.end()), 0.0f, 0.01f);
    EXPECT_NEAR(*std::max_element(settled.begin(), settled.end()), 0.5f, 0.01f);
}

class SXInternalEffectRenderTest : public SonorixEngineFixture, public ::testing::WithParamInterface<std::string> {};

// Each effect alone, once its node is gone, turns a noise burst and the silence after it into clean samples:
// no NaN, infinity or subnormal.
TEST_P(SXInternalEffectRenderTest, RendersANoiseBurstAndItsTailCleanly) {
    OfflineChainRig rig;
    const double rate = SXSettings::sampleRate();
    auto effect = SXAudioUnitManagerInternalEffects::createInternalEffect(GetParam());
    ASSERT_NE(effect, nullptr);

    // Comes before instantiate, which finds the class through its registered description.
    AUAudioUnit::registerSubclass<NoiseBurstUnit>(NoiseBurstUnit::description(), "Test: Noise burst", 1);
    std::shared_ptr<AVAudioUnit> noise;
    // The test counts on the handler having run by the time this call returns, since `noise` is
    // read on the next line without waiting.
    AVAudioUnit::instantiate(NoiseBurstUnit::description(), 0,
                             [&](std::shared_ptr<AVAudioUnit> unit, std::exception_ptr) { noise = unit; });
    ASSERT_NE(noise, nullptr);
    // The static cast holds because this description was registered for NoiseBurstUnit just above.
    // The length is set before the rig plays; 0.2 s of noise leaves 2.3 s of the 2.5 s rendered
    // for the tail.
    std::static_pointer_cast<NoiseBurstUnit>(noise->auAudioUnit())->burstFrames = std::size_t(0.2 * rate);
    auto engine = SXManager::engine();
    engine->attach(noise);
    engine->connect(noise, effect, SXSettings::audioFormat());
    rig.play(std::make_shared<SXNode>(effect, false));

    const std::size_t frames = std::size_t(2.5 * rate);
    const auto channels = rig.renderChannels(frames);
    for (const auto& channel : channels) {
        ASSERT_EQ(channel.size(), frames);
        // The assertions end the test at the first bad sample. Otherwise one NaN caught in a
        // feedback path could report every frame after it.
        for (std::size_t i = 0; i < channel.size(); ++i) {
            const float v = channel[i];
            ASSERT_TRUE(std::isfinite(v)) << "frame " << i;
            // A decaying feedback path can shrink into the subnormal range, below about 1.2e-38,
            // where arithmetic is much slower on many processors. The long silence after the burst
            // gives such values time to show up.
            ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL) << "frame " << i;
        }
    }
    // The unit works on without its node: the burst is heard through it.
    EXPECT_GT(SignalAnalysis::rms(SignalAnalysis::slice(channels[0], 0, std::size_t(0.2 * rate))), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(EveryEntry, SXInternalEffectRenderTest, ::testing::ValuesIn(internalEffectNames()),
                         [](const auto& info) { return info.param; });
