/*
 * Builds the sampler unit's parameter tree from a static table, writes the starting values into
 * it, and forwards sampler operations to the kernel. Parameter addresses tie the pieces together:
 * the table rows, the indexes of the initial values and the header's property setters use the same
 * numbers, so a changed address has to change in all three. The operations keep no state here:
 * each fetches the current kernel through dsp(), turns it into an opaque pointer and makes one
 * bridge call. The kernel comes from initDSPWithSampleRate, so operations have something to act on
 * only once it has been created.
 */
#include "SXSamplerAudioUnit.h"

#include "AUParameterHelpers.h"
#include "SXSamplerDSP.h"

#include <vector>

namespace {

// One row of the parameter table. Rows are filled by position, so reordering these fields means
// reordering every row as well.
struct ParameterSpec {
    // The tree's own key, which can differ from the property name: address 28 is "monophonic" here
    // but isMonophonic in the class, and address 37 is "keyTracking" but keyTrackingFraction.
    const char* identifier;
    const char* name;
    // Identifies the parameter independently of its row: the row after address 31 holds 37, and
    // address 35 comes last.
    AUParameterAddress address;
    // The starting values must fit these bounds. A plain 0 would not do for address 6 (minimum 1)
    // or 36 (minimum 100), which start at 4 and 440.
    AUValue min, max;
    AudioUnitParameterUnit unit;
    // True for addresses 0 to 9 only; it selects the parameter options in the constructor.
    bool ramps;
};

// The tree in the order of its children. The display names are the unit's published ones, as they are.
constexpr ParameterSpec kParameters[] = {
    {"masterVolume", "Master Volume", 0, 0, 1, kAudioUnitParameterUnit_Generic, true},
    {"pitchBend", "Pitch Offset (semitones)", 1, -1000, 1000, kAudioUnitParameterUnit_RelativeSemiTones, true},
    {"vibratoDepth", "Vibrato amount (semitones)", 2, 0, 24, kAudioUnitParameterUnit_RelativeSemiTones, true},
    {"vibratoFrequency", "Vibrato Speed (hz)", 3, 0, 200, kAudioUnitParameterUnit_Hertz, true},
    {"voiceVibratoDepth", "Per-Voice Vibrato amount (semitones)", 4, 0, 24, kAudioUnitParameterUnit_RelativeSemiTones, true},
    {"voiceVibratoFrequency", "Per-Voice Vibrato Speed (hz)", 5, 0, 200, kAudioUnitParameterUnit_Hertz, true},
    {"filterCutoff", "Filter cutoff (harmonic))", 6, 1, 1000, kAudioUnitParameterUnit_Ratio, true},
    {"filterStrength", "Filter EG strength", 7, 0, 1000, kAudioUnitParameterUnit_Ratio, true},
    {"filterResonance", "Filter resonance (dB))", 8, -20, 20, kAudioUnitParameterUnit_Decibels, true},
    {"glideRate", "Glide rate (sec/octave))", 9, 0, 10, kAudioUnitParameterUnit_Seconds, true},
    {"attackDuration", "Amplitude Attack duration (seconds)", 10, 0, 1000, kAudioUnitParameterUnit_Seconds, false},
    {"holdDuration", "Amplitude Hold duration (seconds)", 11, 0, 1000, kAudioUnitParameterUnit_Seconds, false},
    {"decayDuration", "Amplitude Decay duration (seconds)", 12, 0, 1000, kAudioUnitParameterUnit_Seconds, false},
    {"sustainLevel", "Amplitude Sustain level (fraction)", 13, 0, 1, kAudioUnitParameterUnit_Generic, false},
    {"releaseHoldDuration", "Amplitude Release-Hold duration (seconds)", 14, 0, 1000, kAudioUnitParameterUnit_Seconds, false},
    {"releaseDuration", "Amplitude Release duration (seconds)", 15, 0, 1000, kAudioUnitParameterUnit_Seconds, false},
    {"filterAttackDuration", "Filter Attack duration (seconds)", 16, 0, 1000, kAudioUnitParameterUnit_Seconds, false},
    {"filterDecayDuration", "Filter Decay duration (seconds)", 17, 0, 1000, kAudioUnitParameterUnit_Seconds, false},
    {"filterSustainLevel", "Filter Sustain level (fraction)", 18, 0, 1, kAudioUnitParameterUnit_Generic, false},
    {"filterReleaseDuration", "Filter Release duration (seconds)", 19, 0, 1000, kAudioUnitParameterUnit_Seconds, false},
    {"filterEnable", "Filter Enable", 20, 0, 1, kAudioUnitParameterUnit_Boolean, false},
    {"restartVoiceLFO", "Restart Voice LFO", 21, 0, 1, kAudioUnitParameterUnit_Boolean, false},
    {"pitchAttackDuration", "Pitch Attack duration (seconds)", 22, 0, 1000, kAudioUnitParameterUnit_Seconds, false},
    {"pitchDecayDuration", "Pitch Decay duration (seconds)", 23, 0, 1000, kAudioUnitParameterUnit_Seconds, false},
    {"pitchSustainLevel", "Pitch Sustain level (fraction)", 24, 0, 1, kAudioUnitParameterUnit_Generic, false},
    {"pitchReleaseDuration", "Pitch Release duration (seconds)", 25, 0, 1000, kAudioUnitParameterUnit_Seconds, false},
    {"pitchADSRSemitones", "Pitch EG Amount", 26, -100, 100, kAudioUnitParameterUnit_Generic, false},
    {"loopThruRelease", "Loop Thru Release", 27, 0, 1, kAudioUnitParameterUnit_Boolean, false},
    {"monophonic", "Monophonic Mode", 28, 0, 1, kAudioUnitParameterUnit_Boolean, false},
    {"legato", "Legato Mode", 29, 0, 1, kAudioUnitParameterUnit_Boolean, false},
    {"isOSC", "OSC Mode", 30, 0, 1, kAudioUnitParameterUnit_Boolean, false},
    {"oscWidth", "Osc Width", 31, 0, 127, kAudioUnitParameterUnit_Generic, false},
    {"keyTracking", "Key Tracking", 37, -2, 2, kAudioUnitParameterUnit_Generic, false},
    {"filterEnvelopeVelocityScaling", "Filter Envelope Velocity Scaling", 38, 0, 1, kAudioUnitParameterUnit_Generic, false},
    {"isVintageFilterADSR", "Vintage Filter ADSR", 32, 0, 1, kAudioUnitParameterUnit_Boolean, false},
    {"isJunoFilter", "Juno Filter", 33, 0, 1, kAudioUnitParameterUnit_Boolean, false},
    {"isGlideOn", "Glide On", 34, 0, 1, kAudioUnitParameterUnit_Boolean, false},
    {"keyATuning", "Key A Tuning", 36, 100, 1000, kAudioUnitParameterUnit_Generic, false},
    {"userCutoff", "User Cutoff", 35, 0, 22050, kAudioUnitParameterUnit_Generic, false},
};

// Values written at the end of construction, by address 0 ... 38; address 31 (the OSC width) keeps the kernel's own.
constexpr AUValue kInitialValues[39] = {1, 0, 0, 5, 0, 5, 4, 20, 0, 0,   // 0 ... 9
                                        0, 0, 0, 1, 0, 0, 0, 0, 1, 0,    // 10 ... 19
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    // 20 ... 29
                                        0, 0, 0, 0, 1, 22050, 440, 1, 0};  // 30 ... 38

// The void pointer holds the SXDSPBase address, so whoever takes it back must cast to SXDSPBase
// first and to a derived kernel after that.
void* bridge(SXDSPBase* dsp) { return dsp; }

}  // namespace

SXSamplerAudioUnit::SXSamplerAudioUnit(const AudioComponentDescription& componentDescription,
                                       AudioComponentInstantiationOptions options)
    : SXGeneratorAudioUnitBase(componentDescription, options, kNoteScheduledEventCapacity) {
    std::vector<std::shared_ptr<AUParameter>> parameters;
    parameters.reserve(std::size(kParameters));
    // Children are created in row order, which therefore fixes their order in the tree.
    for (const auto& p : kParameters)
        parameters.push_back(parameterWithIdentifier(p.identifier, p.name, p.address, p.min, p.max, p.unit,
                                                     p.ramps ? kSXParameterOptionsDefault : kSXParameterOptionsNoRamp));
    // Has to precede the loop below, which reads the tree back through parameterTree().
    setParameterTree(treeWithChildren(parameters));
    // Goes by address, not child position: address 32 gets kInitialValues[32] although it is the
    // 35th child. Each address from 0 to 38 has exactly one row; a new parameter needs a row, an
    // initial value and a higher bound here. The writes go to the tree, leaving the class's stored
    // property values untouched.
    for (AUParameterAddress address = 0; address < 39; ++address) {
        // The array still has an entry at 31 so that later indexes match their addresses, as with
        // 440 at 36.
        if (address == 31) continue;
        parameterTree()->parameterWithAddress(address)->setValue(kInitialValues[address]);
    }
}

// The factory takes the channel count first and the sample rate second, the reverse of this
// method. Both are numbers, so a swap could compile unnoticed.
SXDSPBase* SXSamplerAudioUnit::initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount) {
    return createSXSamplerDSP(int32_t(channelCount), sampleRate);
}

// Nothing is stored here: the pointer goes to the kernel in place at this moment, and must stay
// valid for as long as that kernel uses it.
void SXSamplerAudioUnit::renderCycleHoldChanged(const AURenderCycleHold* hold) {
    doSXSamplerSetRenderCycleHold(bridge(dsp()), hold);
}

void SXSamplerAudioUnit::stopAllVoices() { doSXSamplerStopAllVoices(bridge(dsp())); }
void SXSamplerAudioUnit::restartVoices() { doSXSamplerRestartVoices(bridge(dsp())); }
// The descriptor is this call's own copy, so the address passed on is good only until the call
// returns; anything the kernel needs later must be copied out of it.
void SXSamplerAudioUnit::loadSampleData(SXSampleDataDescriptor sampleDataDescriptor) {
    doSXSamplerLoadData(bridge(dsp()), &sampleDataDescriptor);
}
// Passes the address of a local copy too, with the same lifetime limit as loadSampleData.
void SXSamplerAudioUnit::loadCompressedSampleFile(SXSampleFileDescriptor sampleFileDescriptor) {
    doSXSamplerLoadCompressedFile(bridge(dsp()), &sampleFileDescriptor);
}
void SXSamplerAudioUnit::unloadAllSamples() { doSXSamplerUnloadAllSamples(bridge(dsp())); }
// A frequency given as a double is rounded to float on entry, before the kernel sees it.
void SXSamplerAudioUnit::setNoteFrequency(int32_t noteNumber, float noteFrequency) {
    doSXSamplerSetNoteFrequency(bridge(dsp()), noteNumber, noteFrequency);
}
void SXSamplerAudioUnit::buildSimpleKeyMap() { doSXSamplerBuildSimpleKeyMap(bridge(dsp())); }
void SXSamplerAudioUnit::buildKeyMap() { doSXSamplerBuildKeyMap(bridge(dsp())); }
// Calls the kernel directly instead of writing address 27, so the value returned by
// loopThruRelease() does not change.
void SXSamplerAudioUnit::setLoop(bool thruRelease) { doSXSamplerSetLoopThruRelease(bridge(dsp()), thruRelease); }
// Takes no channel, so the one given to the node's play cannot reach the kernel this way. The
// adjustment stays a double throughout this call.
void SXSamplerAudioUnit::playNote(uint8_t noteNumber, uint8_t velocity, double perNoteAdjustment) {
    doSXSamplerPlayNote(bridge(dsp()), noteNumber, velocity, perNoteAdjustment);
}
// Both ways of ending a note share this entry; the flag is passed on unchanged and the choice is
// carried out in the kernel.
void SXSamplerAudioUnit::stopNote(uint8_t noteNumber, bool immediate) {
    doSXSamplerStopNote(bridge(dsp()), noteNumber, immediate);
}
void SXSamplerAudioUnit::sustainPedal(bool down) { doSXSamplerSustainPedal(bridge(dsp()), down); }
