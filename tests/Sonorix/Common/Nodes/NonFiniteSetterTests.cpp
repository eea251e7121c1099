// Every numeric setter of the framework's nodes, given a value that is not a number or infinite: a ranged value
// takes the nearest end of its range (a value that is not a number the low end), an unranged one keeps what it
// had. Either way the node reports a number, and a tone through it comes out as numbers, still sounding unless
// the value taken is one that mutes it (a volume of 0, a cutoff far below the tone).
#include "OfflineChainRig.h"
#include "SXAmplitudeTracker.h"
#include "SXBooster.h"
#include "SXCompressor.h"
#include "SXDecimator.h"
#include "SXDelay.h"
#include "SXDryWetMixer.h"
#include "SXLowPassFilter.h"
#include "SXMixer.h"
#include "SXPanner.h"
#include "SXRhinoGuitarProcessor.h"
#include "SXSampler.h"
#include "SXTremolo.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Used for the sampler's recording, both as its sample rate and as its length, which makes it one
// second long.
constexpr double kSetterRate = 44100;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// What comes out of a tone through the node: the tone within 40 dB, nearly nothing (more than 50 dB down), or
// only numbers at whatever level the value taken gives (a master gain of -40 dB).
enum class Heard { tone, silence, anyLevel };

// What one non-finite value should leave: the value the node then reports (none: the one it had before), and
// what is heard.
struct SetterOutcome {
    // Left empty, it is filled in at run time with the value read just before the setter was
    // called, so the table need not repeat each node's starting value.
    std::optional<double> reported;
    Heard heard = Heard::tone;
};
// No reported value and the default of Heard::tone: the setter ignored the input and the node
// still sounds.
const SetterOutcome kept{};
// For a setter that replaces the input with a definite number. Give the second argument only when
// that number mutes the node or brings it near the limit of what counts as sounding.
SetterOutcome becomes(double value, Heard heard = Heard::tone) { return {value, heard}; }

// A node under test, built on a 440 Hz tone, with one setter and the getter that reports it.
struct Probe {
    // The set and get functions hold the same node as output, so a change made through one is seen
    // by the others and lasts until the render.
    std::shared_ptr<SXNode> output;
    std::function<void(double)> set;
    std::function<double()> get;
    // Runs once the node is playing and before the first frame is rendered. It does nothing by
    // default; the sampler starts its note here.
    std::function<void()> beforeRendering = [] {};
};

// One row of the table. It holds a recipe for the node and not the node itself, because each of
// the three values is tried on a newly built one in a new engine.
struct Case {
    std::string setter;
    std::function<Probe(OfflineChainRig&)> build;
    // The order matters, as the rows are brace-initialised: NaN, then plus infinity, then minus
    // infinity.
    SetterOutcome notANumber, positiveInfinity, negativeInfinity;
};

// Makes the build function for a node with a plain double setter and a const double getter.
// Callers name Node explicitly, since it cannot be deduced from the lambda they pass as maker.
// Setter and getter need not belong to the same property: the booster's dB row reads the gain
// back.
template <typename Node>
std::function<Probe(OfflineChainRig&)> probe(std::function<std::shared_ptr<Node>(OfflineChainRig&)> make,
                                             void (Node::*setter)(double), double (Node::*getter)() const) {
    // Everything is captured by copy, because the returned function is called long after probe()
    // has returned.
    return [=](OfflineChainRig& rig) {
        std::shared_ptr<Node> node = make(rig);
        // Both lambdas share ownership of the node and call it through the member pointers.
        return Probe{node, [node, setter](double v) { (*node.*setter)(v); },
                     [node, getter] { return (*node.*getter)(); }};
    };
}

// An amplitude of 0.5 is an RMS of about 0.35, the level from which the limits in the test are
// worked out.
std::shared_ptr<SXNode> tone(OfflineChainRig& rig) { return rig.source(0.5f, 440); }

// A sampler holding one second of a 220 Hz sine for the whole keyboard, playing A3.
std::function<Probe(OfflineChainRig&)> samplerProbe(void (SXSampler::*setter)(double),
                                                    double (SXSampler::*getter)() const) {
    // The rig goes unused because the sampler makes its own sound and needs no source in front of
    // it.
    return [=](OfflineChainRig&) {
        // Starts from zeros, so a field not named below stays 0. The full master volume and the
        // sustain levels of 1 are what let a held note stay audible through the measured half of
        // the render.
        SXSamplerParameters p{};
        p.masterVolume = 1, p.vibratoFrequency = 5, p.voiceVibratoFrequency = 5, p.filterCutoff = 4;
        p.filterStrength = 20, p.sustainLevel = 1, p.filterSustainLevel = 1, p.pitchSustainLevel = 1;
        p.oscWidth = 10, p.userCutoff = 22050, p.keyATuning = 440, p.keyTracking = 1, p.releaseDuration = 0.1;
        auto sampler = SXSampler::make(p);
        auto wave = SignalAnalysis::sine(220, kSetterRate, std::size_t(kSetterRate), 0.5);
        SXSampleDescriptor d{};
        // Note 57 lies twelve semitones below the 440 Hz A at note 69, so its frequency is 220 Hz,
        // the same as the recorded sine. Playing note 57 therefore needs no transposition.
        d.noteNumber = 57, d.noteFrequency = 220, d.maximumNoteNumber = 127, d.minimumVelocity = -1;
        d.maximumVelocity = -1, d.isLooping = true, d.loopStartPoint = 0.25f, d.loopEndPoint = 0.75f;
        sampler->loadRawSampleData({d, float(kSetterRate), false, 1, int32_t(wave.size()), wave.data()});
        // Comes after the sample is loaded, so that there is something to map to the keys.
        sampler->buildSimpleKeyMap();
        // The note is not started here but in the last function, which the test calls only after
        // the rig is playing. The setter has then already run, so the note begins under the value
        // being tested.
        return Probe{sampler, [sampler, setter](double v) { (*sampler.*setter)(v); },
                     [sampler, getter] { return (*sampler.*getter)(); },
                     [sampler] { sampler->play(57, 100, 0, 0.0); }};
    };
}

// Builds the table of setters and expected outcomes. The lambdas at the top make the nodes, mostly
// with a starting value away from the ends of its range: a panner at 0.25, for instance, cannot be
// confused with one that fell back to -1, 0 or 1. To cover a new setter, add a row whose outcomes
// follow from its range.
std::vector<Case> cases() {
    using Booster = SXBooster;
    auto booster = [](OfflineChainRig& rig) { return Booster::make(tone(rig), 1); };
    auto mixer = [](OfflineChainRig& rig) { return SXMixer::make({tone(rig)}); };
    auto delay = [](OfflineChainRig& rig) { return SXDelay::make(tone(rig), 0.01, 0.5, 15000, 0.5); };
    auto amp = [](OfflineChainRig& rig) { return SXRhinoGuitarProcessor::make(tone(rig)); };
    auto compressor = [](OfflineChainRig& rig) { return SXCompressor::make(tone(rig)); };
    auto lowPass = [](OfflineChainRig& rig) { return SXLowPassFilter::make(tone(rig)); };
    auto tremolo = [](OfflineChainRig& rig) { return SXTremolo::make(tone(rig), 4, 0.5); };
    auto tracker = [](OfflineChainRig& rig) { return SXAmplitudeTracker::make(tone(rig), 10, 1, nullptr); };
    auto panner = [](OfflineChainRig& rig) { return SXPanner::make(tone(rig), 0.25); };
    // Both inputs carry the same tone, so it is still heard when the balance ends up at 0 or 1 and
    // one input is muted.
    auto dryWet = [](OfflineChainRig& rig) { return SXDryWetMixer::make(tone(rig), tone(rig), 0.5); };
    auto decimator = [](OfflineChainRig& rig) { return SXDecimator::make(tone(rig), 0.5, 0.5, 1); };

    // Settings bounded on both sides give three replacements, such as -40, 20 and -40 for the
    // compressor threshold. Those bounded only below, like mixer volume or delay time, take 0 for
    // NaN and minus infinity but keep their value for plus infinity. Mixer pan expects 0 for NaN
    // although its range begins at -1, whereas SXPanner's pan is kept in all three cases. Minus
    // infinity in dB is a legitimate gain of 0, which is why that row is read back as gain: 0 has
    // no finite dB value.
    std::vector<Case> list{
        {"SXBooster gain", probe<Booster>(booster, &Booster::setGain, &Booster::gain), kept, kept, kept},
        {"SXBooster leftGain", probe<Booster>(booster, &Booster::setLeftGain, &Booster::leftGain), kept, kept, kept},
        {"SXBooster rightGain", probe<Booster>(booster, &Booster::setRightGain, &Booster::rightGain), kept, kept,
         kept},
        {"SXBooster dB", probe<Booster>(booster, &Booster::setDB, &Booster::gain), kept, kept, becomes(0, Heard::silence)},
        {"SXBooster rampDuration", probe<Booster>(booster, &Booster::setRampDuration, &Booster::rampDuration), kept,
         kept, kept},
        {"SXMixer volume", probe<SXMixer>(mixer, &SXMixer::setVolume, &SXMixer::volume), becomes(0, Heard::silence), kept,
         becomes(0, Heard::silence)},
        {"SXMixer pan", probe<SXMixer>(mixer, &SXMixer::setPan, &SXMixer::pan), becomes(0), becomes(1),
         becomes(-1)},
        {"SXDelay time", probe<SXDelay>(delay, &SXDelay::setTime, &SXDelay::time), becomes(0), kept, becomes(0)},
        {"SXDelay feedback", probe<SXDelay>(delay, &SXDelay::setFeedback, &SXDelay::feedback), becomes(0),
         becomes(1), becomes(0)},
        {"SXDelay lowPassCutoff", probe<SXDelay>(delay, &SXDelay::setLowPassCutoff, &SXDelay::lowPassCutoff),
         becomes(0), kept, becomes(0)},
        {"SXDelay dryWetMix", probe<SXDelay>(delay, &SXDelay::setDryWetMix, &SXDelay::dryWetMix), becomes(0),
         becomes(1), becomes(0)},
        {"SXCompressor threshold",
         probe<SXCompressor>(compressor, &SXCompressor::setThreshold, &SXCompressor::threshold), becomes(-40),
         becomes(20), becomes(-40)},
        {"SXCompressor headRoom", probe<SXCompressor>(compressor, &SXCompressor::setHeadRoom, &SXCompressor::headRoom),
         becomes(0.1), becomes(40), becomes(0.1)},
        {"SXCompressor attackDuration",
         probe<SXCompressor>(compressor, &SXCompressor::setAttackDuration, &SXCompressor::attackDuration),
         becomes(0.0001), becomes(0.2), becomes(0.0001)},
        {"SXCompressor releaseDuration",
         probe<SXCompressor>(compressor, &SXCompressor::setReleaseDuration, &SXCompressor::releaseDuration),
         becomes(0.01), becomes(3), becomes(0.01)},
        {"SXCompressor masterGain",
         probe<SXCompressor>(compressor, &SXCompressor::setMasterGain, &SXCompressor::masterGain),
         becomes(-40, Heard::anyLevel), becomes(40), becomes(-40, Heard::anyLevel)},
        {"SXCompressor dryWetMix",
         probe<SXCompressor>(compressor, &SXCompressor::setDryWetMix, &SXCompressor::dryWetMix), becomes(0),
         becomes(1), becomes(0)},
        {"SXLowPassFilter cutoffFrequency",
         probe<SXLowPassFilter>(lowPass, &SXLowPassFilter::setCutoffFrequency, &SXLowPassFilter::cutoffFrequency),
         becomes(10, Heard::silence), becomes(22050), becomes(10, Heard::silence)},
        {"SXLowPassFilter resonance",
         probe<SXLowPassFilter>(lowPass, &SXLowPassFilter::setResonance, &SXLowPassFilter::resonance), becomes(-20),
         becomes(40), becomes(-20)},
        {"SXLowPassFilter dryWetMix",
         probe<SXLowPassFilter>(lowPass, &SXLowPassFilter::setDryWetMix, &SXLowPassFilter::dryWetMix), becomes(0),
         becomes(1), becomes(0)},
        {"SXTremolo frequency", probe<SXTremolo>(tremolo, &SXTremolo::setFrequency, &SXTremolo::frequency), kept,
         kept, kept},
        {"SXTremolo depth", probe<SXTremolo>(tremolo, &SXTremolo::setDepth, &SXTremolo::depth), kept, kept, kept},
        {"SXTremolo rampDuration", probe<SXTremolo>(tremolo, &SXTremolo::setRampDuration, &SXTremolo::rampDuration),
         kept, kept, kept},
        {"SXAmplitudeTracker threshold",
         probe<SXAmplitudeTracker>(tracker, &SXAmplitudeTracker::setThreshold, &SXAmplitudeTracker::threshold), kept,
         kept, kept},
        {"SXPanner pan", probe<SXPanner>(panner, &SXPanner::setPan, &SXPanner::pan), kept, kept, kept},
        {"SXPanner rampDuration", probe<SXPanner>(panner, &SXPanner::setRampDuration, &SXPanner::rampDuration), kept,
         kept, kept},
        {"SXDryWetMixer balance", probe<SXDryWetMixer>(dryWet, &SXDryWetMixer::setBalance, &SXDryWetMixer::balance),
         becomes(0), becomes(1), becomes(0)},
        {"SXDecimator decimation", probe<SXDecimator>(decimator, &SXDecimator::setDecimation, &SXDecimator::decimation),
         becomes(0), becomes(1), becomes(0)},
        {"SXDecimator rounding", probe<SXDecimator>(decimator, &SXDecimator::setRounding, &SXDecimator::rounding),
         becomes(0), becomes(1), becomes(0)},
        {"SXDecimator mix", probe<SXDecimator>(decimator, &SXDecimator::setMix, &SXDecimator::mix), becomes(0),
         becomes(1), becomes(0)},
    };
    using Rhino = SXRhinoGuitarProcessor;
    // The first entry spells out std::tuple and so fixes the types of the list; the braced entries
    // after it convert to that type. Each setter must therefore take a double and each getter
    // return one. None of these settings has a range to fall back on, so all three values leave
    // them as they were.
    for (auto [name, setter, getter] :
         {std::tuple{"preGain", &Rhino::setPreGain, &Rhino::preGain}, {"postGain", &Rhino::setPostGain, &Rhino::postGain},
          {"lowGain", &Rhino::setLowGain, &Rhino::lowGain}, {"midGain", &Rhino::setMidGain, &Rhino::midGain},
          {"highGain", &Rhino::setHighGain, &Rhino::highGain}, {"distortion", &Rhino::setDistortion, &Rhino::distortion},
          {"rampDuration", &Rhino::setRampDuration, &Rhino::rampDuration}})
        list.push_back({std::string("SXRhinoGuitarProcessor ") + name, probe<Rhino>(amp, setter, getter),
                        kept, kept, kept});
    // Same scheme for the sampler, with samplerProbe in place of probe because its sound comes
    // from a played note and not from an input. Levels such as sustainLevel are also expected to
    // keep their value here, not to be moved to the end of a range.
    for (auto [name, setter, getter] : {
             std::tuple{"rampDuration", &SXSampler::setRampDuration, &SXSampler::rampDuration},
             {"masterVolume", &SXSampler::setMasterVolume, &SXSampler::masterVolume},
             {"pitchBend", &SXSampler::setPitchBend, &SXSampler::pitchBend},
             {"vibratoDepth", &SXSampler::setVibratoDepth, &SXSampler::vibratoDepth},
             {"vibratoFrequency", &SXSampler::setVibratoFrequency, &SXSampler::vibratoFrequency},
             {"voiceVibratoDepth", &SXSampler::setVoiceVibratoDepth, &SXSampler::voiceVibratoDepth},
             {"voiceVibratoFrequency", &SXSampler::setVoiceVibratoFrequency, &SXSampler::voiceVibratoFrequency},
             {"filterCutoff", &SXSampler::setFilterCutoff, &SXSampler::filterCutoff},
             {"filterStrength", &SXSampler::setFilterStrength, &SXSampler::filterStrength},
             {"filterResonance", &SXSampler::setFilterResonance, &SXSampler::filterResonance},
             {"glideRate", &SXSampler::setGlideRate, &SXSampler::glideRate},
             {"attackDuration", &SXSampler::setAttackDuration, &SXSampler::attackDuration},
             {"holdDuration", &SXSampler::setHoldDuration, &SXSampler::holdDuration},
             {"decayDuration", &SXSampler::setDecayDuration, &SXSampler::decayDuration},
             {"sustainLevel", &SXSampler::setSustainLevel, &SXSampler::sustainLevel},
             {"releaseHoldDuration", &SXSampler::setReleaseHoldDuration, &SXSampler::releaseHoldDuration},
             {"releaseDuration", &SXSampler::setReleaseDuration, &SXSampler::releaseDuration},
             {"filterAttackDuration", &SXSampler::setFilterAttackDuration, &SXSampler::filterAttackDuration},
             {"filterDecayDuration", &SXSampler::setFilterDecayDuration, &SXSampler::filterDecayDuration},
             {"filterSustainLevel", &SXSampler::setFilterSustainLevel, &SXSampler::filterSustainLevel},
             {"filterReleaseDuration", &SXSampler::setFilterReleaseDuration, &SXSampler::filterReleaseDuration},
             {"pitchAttackDuration", &SXSampler::setPitchAttackDuration, &SXSampler::pitchAttackDuration},
             {"pitchDecayDuration", &SXSampler::setPitchDecayDuration, &SXSampler::pitchDecayDuration},
             {"pitchSustainLevel", &SXSampler::setPitchSustainLevel, &SXSampler::pitchSustainLevel},
             {"pitchReleaseDuration", &SXSampler::setPitchReleaseDuration, &SXSampler::pitchReleaseDuration},
             {"pitchADSRSemitones", &SXSampler::setPitchADSRSemitones, &SXSampler::pitchADSRSemitones},
             {"oscWidth", &SXSampler::setOscWidth, &SXSampler::oscWidth},
             {"userCutoff", &SXSampler::setUserCutoff, &SXSampler::userCutoff},
             {"keyATuning", &SXSampler::setKeyATuning, &SXSampler::keyATuning},
             {"keyTrackingFraction", &SXSampler::setKeyTrackingFraction, &SXSampler::keyTrackingFraction},
             {"filterEnvelopeVelocityScaling", &SXSampler::setFilterEnvelopeVelocityScaling,
              &SXSampler::filterEnvelopeVelocityScaling},
         })
        list.push_back({std::string("SXSampler ") + name, samplerProbe(setter, getter), kept, kept, kept});
    return list;
}

class NonFiniteSetterTest : public SonorixEngineFixture {};

// Runs each setter three times, and each run has two parts. First the value is set on an idle node
// and the getter is checked; then the node is played and its samples are checked, since a node
// could report a good number while its kernel had received a bad one.
TEST_F(NonFiniteSetterTest, EveryNodeSetterKeepsNumbersInTheNodeAndTheSound) {
    for (const Case& c : cases()) {
        // The outcomes are pointers into the current row, which outlives this array because the
        // loop keeps the whole table alive.
        const std::pair<double, const SetterOutcome*> values[] = {
            {kNaN, &c.notANumber}, {kInfinity, &c.positiveInfinity}, {-kInfinity, &c.negativeInfinity}};
        for (auto [value, outcome] : values) {
            // Names the setter and the value in any failure below, for example "SXMixer pan :=
            // nan"; without it the runs could not be told apart.
            SCOPED_TRACE(c.setter + " := " + std::to_string(value));
            // A fresh engine for every value: nothing of the previous node is left in the graph.
            TearDown();
            // The framework calls SetUp before the test body and TearDown after it, so this pair
            // must stay in this order to leave the fixture set up at the end of each pass.
            SetUp();
            // Created after SetUp so that it belongs to the new engine. It is destroyed at the end
            // of the pass, after the probe and before the next TearDown.
            OfflineChainRig rig;
            Probe node = c.build(rig);
            // Has to be read before the setter runs, as it is the expected result wherever the
            // outcome is kept.
            const double before = node.get();
            node.set(value);
            const double reported = node.get();
            // Checked apart from the expected value, so that a NaN or infinity is reported as
            // such.
            EXPECT_TRUE(std::isfinite(reported)) << reported;
            // An exact comparison of doubles: a node that returned 0.1 after storing it as a float
            // would report about 0.1000000015 and fail.
            EXPECT_EQ(reported, outcome->reported.value_or(before));

            // Playing starts only after the setter has run, so the value under test is in place
            // from the first frame.
            rig.play(node.output);
            node.beforeRendering();
            bool finite = true;
            double loudest = 0;
            // The finite check covers all 8192 frames, including the start, where a bad value may
            // first show.
            for (const auto& channel : rig.renderChannels(8192)) {
                for (float sample : channel) finite = finite && std::isfinite(sample);
                // The level is taken from the second half only, leaving the first 4096 frames for
                // ramps and filters to settle. The louder channel counts, because a mixer panned
                // to -1 or 1 is expected to keep sounding on one side only.
                loudest = std::max(loudest, SignalAnalysis::rms(SignalAnalysis::slice(channel, 4096, 4096)));
            }
            EXPECT_TRUE(finite) << "samples that are not numbers";
            // The tone comes in at 0.35 RMS: sounding is within 40 dB of that, muted more than 50 dB below.
            if (outcome->heard == Heard::tone) {
                // 40 dB is a factor of 100, and 0.35 / 100 is 3.5e-3. A compressor master gain of
                // -40 dB would land right at this limit, so its rows use Heard::anyLevel, for
                // which neither level check runs.
                EXPECT_GT(loudest, 3.5e-3);
            }
            if (outcome->heard == Heard::silence) {
                // 50 dB below 0.35 is about 1.1e-3, so this limit lies just beneath it. Levels
                // between the two limits satisfy neither check, which keeps a faint tone from
                // passing as either result.
                EXPECT_LT(loudest, 1e-3);
            }
        }
    }
}

}  // namespace
