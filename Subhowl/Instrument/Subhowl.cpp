/*
 * Builds the instrument's sound path, a bank of samplers followed by a chain of effects, and
 * offers the operations that reach the samplers together. Construction loads the waveforms and
 * sets the glide times before it wires the nodes and applies the starting values. Note-offs travel
 * through the bank as messages, while sound selection and vibrato are set on the samplers
 * directly. Loading a sound lowers the playback flag, replaces the waveform of one sampler and
 * raises the flag again.
 */
#include "Subhowl.h"

#include "AudioConstants.h"
#include "EffectParameterRamps.h"
#include "MixerVolumeRamps.h"
#include "SXConnectionOperator.h"
#include "SXMIDIStatus.h"
#include "SXTable.h"
#include "TunedSampleLoader.h"
#include "UUID.h"

namespace {

// Where the waveform's sustained loop starts, as a fraction of the file: past the attack of the recording.
constexpr double kLoopStartFraction = 0.333;
// The mode of TunedSampleLoader::descriptor() that loops four periods of the note, starting at
// kLoopStartFraction; the other looping modes take the whole file and ignore the fraction.
constexpr int kLoopMode = 1;
// How long the volume, the distortion, the filter and the limiter's threshold take to follow a knob, a learned
// controller or a host: long enough that a change, or a controller's run of steps, is heard as a move rather than a
// click, short enough that the sound still follows the hand.
constexpr double kParameterGlideSeconds = 0.02;

}  // namespace

Subhowl::Subhowl()
    : uid_(UUID().uuidString()),
      core_(GeneratorBank::make()),
      layerMixer_(SXMixer::make()),
      tremolo_(SXTremolo::make(nullptr, SXTremolo::defaultFrequency, SXTremolo::defaultDepth,
                               SXTable::make(SXTableType::positiveSine, 0, 4096))),
      crusher_(SXDecimator::make(nullptr, 0.5, 0, 1)),
      bitDepthDegrader_(SXDecimator::make(nullptr, 0.5, 0, 1)),
      distortion_(SXRhinoGuitarProcessor::make(nullptr, 5, 0.7, 0, 0, 0, 1)),
      distortionMixer_(BalanceMixer::make()),
      filter_(SXLowPassFilter::make(nullptr, 6900, 0)),
      masterLimiter_(SXCompressor::make(nullptr, -20, 5, 0.001, 0.05, 0)),
      masterAttenuator_(SXMixer::make()),
      masterAmplifier_(SXBooster::make(nullptr, 1)),
      finalDCBlock_(SXDCBlock::make()),
      ampTracker_(SXAmplitudeTracker::make(nullptr, 10, 1, [](bool) {})) {
    for (int64_t index = 0, count = int64_t(core_->samplers().size()); index < count; ++index) reloadSample(index);
    // A step would click on a held note. The switches and the waveform stay immediate.
    MixerVolumeRamps::setDuration(*masterAttenuator_->mixerAU(), kParameterGlideSeconds);
    distortion_->setRampDuration(kParameterGlideSeconds);
    EffectParameterRamps::setDuration(*filter_->internalEffect(), kParameterGlideSeconds);
    EffectParameterRamps::setDuration(*masterLimiter_->internalEffect(), kParameterGlideSeconds);
    setupRouting();
    setDefaults();
    ampTracker_->start();
}

GeneratorBank::NoteMessage Subhowl::noteOffMessage(uint8_t noteNumber, uint8_t channel, uint64_t offset) {
    return {SXMIDIStatus(SXMIDIStatusType::noteOff, channel).byte(), noteNumber, 0,
            GeneratorBank::sampleFrameOffset(offset)};
}

void Subhowl::selectSound(int64_t index) {
    const auto& samplers = core_->samplers();
    // Silencing them all first means that an index outside the bank leaves no sampler audible.
    for (const auto& sampler : samplers) sampler->setMasterVolume(0);
    if (index >= 0 && index < int64_t(samplers.size())) samplers[std::size_t(index)]->setMasterVolume(1);
}

void Subhowl::stop(uint8_t noteNumber, uint8_t channel, uint64_t offset) {
    core_->send(noteOffMessage(noteNumber, channel, offset));
}

void Subhowl::stopAtTime(uint8_t noteNumber, uint8_t channel, MIDITimeStamp timeStamp) {
    // The offset is 0 because the time stamp decides where this message lands.
    core_->stopAtTime(noteOffMessage(noteNumber, channel, 0), timeStamp);
}

void Subhowl::loadSound(int64_t index) {
    // Lowered ahead of the note-offs, so that no new note slips in behind them; reloadSample()
    // raises it again at its end.
    setEnablePlayback(false);
    // Channel 0 is enough, since the samplers play a note number alike on every channel.
    for (int note = 0; note <= 127; ++note) core_->send(noteOffMessage(uint8_t(note), 0, 0));
    reloadSample(index);
}

void Subhowl::reloadSample(int64_t index) {
    // Repeated here because the constructor calls this method without going through loadSound().
    setEnablePlayback(false);
    const auto& samplers = core_->samplers();
    const bool inBank = index >= 0 && index < int64_t(samplers.size());
    if (inBank) samplers[std::size_t(index)]->stopAllVoices();

    const auto paths = AudioConstants::soundPaths();
    // Sampler and path are paired by index. A sampler that has no path gets its voices stopped but
    // no new waveform. Being in the bank also guarantees that there is a first sampler to read the
    // envelope from.
    if (inBank && index < int64_t(paths.size())) {
        // Every sampler shares the envelope of the first, so a reload keeps the one in use.
        const auto& first = samplers.front();
        loadSample(samplers[std::size_t(index)], paths[std::size_t(index)], kLoopMode, kLoopStartFraction,
                   first->attackDuration(), first->decayDuration(), first->sustainLevel(), first->releaseDuration());
    }

    for (const auto& sampler : samplers) sampler->restartVoices();
    setEnablePlayback(true);
}

void Subhowl::setupRouting() {
    core_->sourceMixer() >> tremolo_ >> crusher_ >> bitDepthDegrader_ >> layerMixer_;
    layerMixer_ >> distortion_;
    // The layer mixer feeds two branches, the plain signal here and the distorted one below, which
    // meet again in the balance mixer.
    layerMixer_ >> distortionMixer_->input1Attenuator();
    distortion_ >> distortionMixer_->input2Attentuator();
    // The tracker sits before the master amplifier, so it measures the level without that gain:
    // turning the amplifier down does not lower its reading.
    distortionMixer_ >> filter_ >> masterLimiter_ >> masterAttenuator_ >> ampTracker_ >> masterAmplifier_ >>
        finalDCBlock_;
}

void Subhowl::setDefaults() {
    tremolo_->setDepth(0);

    crusher_->setRounding(0);
    crusher_->setDecimation(0);
    crusher_->setMix(0);

    bitDepthDegrader_->setMix(0);
    bitDepthDegrader_->setRounding(0);
    bitDepthDegrader_->setDecimation(0);

    distortion_->setDistortion(3.0);
    distortionMixer_->setBalance(0);

    // Replaces the 6900 the filter was constructed with.
    filter_->setCutoffFrequency(44100);
    filter_->setResonance(0);

    masterLimiter_->setAttackDuration(0.001);
    masterLimiter_->setMasterGain(20);
    masterLimiter_->setHeadRoom(6);
    masterLimiter_->setDryWetMix(0);

    masterAmplifier_->setGain(1);

    for (const auto& sampler : core_->samplers()) {
        // The pitch envelope has no attack time and a sustain level of 0, so its 13 semitones fade
        // within the decay of 0.1 s and a held note settles on its own pitch.
        sampler->setPitchADSRSemitones(13.0);
        sampler->setPitchAttackDuration(0);
        sampler->setPitchDecayDuration(0.1);
        sampler->setPitchSustainLevel(0);
        sampler->setPitchReleaseDuration(0.1);
        sampler->setIsMonophonic(true);
        sampler->setIsLegato(false);
    }
}

void Subhowl::setVibratoDepth(float amount) {
    // With the initial 0.25 semitones, an amount of 0.5 gives a depth of 0.125. The product is
    // taken only here, so a later setVibratoSemitones() reaches the samplers with the next call.
    const double depth = vibratoSemitones_ * double(amount);
    for (const auto& sampler : core_->samplers()) sampler->setVibratoDepth(depth);
}

void Subhowl::loadSample(const std::shared_ptr<SXSampler>& sampler, const std::string& path, int loopMode,
                         double loopStartFraction, double attack, double decay, double sustain, double release) {
    TunedSampleLoader::loadSample(sampler, path, loopMode, loopStartFraction, attack, decay, sustain, release);
}
