#include "GeneratorBank.h"

#include "AUAudioUnit.h"
#include "AUEventTimeScope.h"
#include "AudioConstants.h"
#include "MusicDevice.h"
#include "SXMIDIControl.h"
#include "SXMIDIStatus.h"

#include <algorithm>
#include <cmath>
#include <limits>

SXSamplerParameters GeneratorBank::samplerParameters() {
    SXSamplerParameters p{};
    p.masterVolume = 1;
    p.pitchBend = 0;
    p.vibratoDepth = 0;
    p.vibratoFrequency = 5;
    p.voiceVibratoDepth = 0;
    p.voiceVibratoFrequency = 5;
    p.filterCutoff = 4;
    p.filterStrength = 20;
    p.filterResonance = 0;
    p.attackDuration = 0;
    p.holdDuration = 0;
    p.decayDuration = 0;
    p.sustainLevel = 1;
    p.releaseHoldDuration = 0;
    p.releaseDuration = 0;
    p.restartVoiceLFO = false;
    p.filterEnable = false;
    p.filterAttackDuration = 0;
    p.filterDecayDuration = 0;
    p.filterSustainLevel = 1;
    p.filterReleaseDuration = 0;
    p.pitchAttackDuration = 0;
    p.pitchDecayDuration = 0;
    p.pitchSustainLevel = 0;
    p.pitchReleaseDuration = 0;
    p.pitchADSRSemitones = 0;
    p.glideRate = 0;
    p.loopThruRelease = true;
    p.isMonophonic = false;
    p.isLegato = false;
    p.isOSC = false;
    p.oscWidth = 0;
    p.isVintageFilterADSR = false;
    p.isJunoFilter = false;
    p.isGlideOn = true;
    p.userCutoff = 0;
    p.keyATuning = 440;
    p.keyTracking = 1;
    p.filterEnvelopeVelocityScaling = 0;
    return p;
}

GeneratorBank::GeneratorBank() : SXMIDIInstrument(std::string(midiInputName)), sourceMixer_(SXMixer::make()) {
    for (std::size_t i = 0, count = AudioConstants::soundPaths().size(); i < count; ++i)
        samplers_.push_back(SXSampler::make(samplerParameters()));
    for (auto& sampler : samplers_) {
        sourceMixer_->connectInput(sampler);
        sampler->setMasterVolume(0);
    }
    setAvAudioNode(sourceMixer_->avAudioNode());
}

uint32_t GeneratorBank::sampleFrameOffset(uint64_t offset) {
    return offset <= std::numeric_limits<uint32_t>::max() ? uint32_t(offset) : 0;
}

std::optional<GeneratorBank::NoteMessage> GeneratorBank::noteOnMessage(uint8_t noteNumber, uint8_t velocity,
                                                                        uint8_t channel, uint64_t offset) const {
    if (!sampler1Range_.contains(noteNumber)) return std::nullopt;
    const double scaled = layer1VelocityMin_ + (layer1VelocityMax_ - layer1VelocityMin_) * double(velocity) / 127.0;
    // Truncated toward zero into a byte, then kept to a MIDI data byte: the unit reads seven bits only, and
    // a louder velocity must not wrap round to a soft one. A NaN from odd bounds plays silently.
    const double byte = std::isnan(scaled) ? 0.0 : std::clamp(std::trunc(scaled), 0.0, 255.0);
    const uint32_t velocityByte = std::min<uint32_t>(uint32_t(byte), 127);
    return NoteMessage{SXMIDIStatus(SXMIDIStatusType::noteOn, channel).byte(), noteNumber, velocityByte,
                       sampleFrameOffset(offset)};
}

void GeneratorBank::endAllNotes(bool immediate) {
    for (const auto& sampler : samplers_) sampler->endAllNotes(immediate);
}

GeneratorBank::NoteMessage GeneratorBank::allSoundOffMessage(uint64_t offset) const {
    return {SXMIDIStatus(SXMIDIStatusType::controllerChange, channel_).byte(), uint32_t(SXMIDIControl::allSoundsOff), 0,
            sampleFrameOffset(offset)};
}

void GeneratorBank::allSoundOff(uint64_t offset) { send(allSoundOffMessage(offset)); }

void GeneratorBank::allSoundOffAtTime(MIDITimeStamp timeStamp) {
    send(allSoundOffMessage(0), sampleTimeFor(timeStamp));
}

void GeneratorBank::play(uint8_t noteNumber, uint8_t velocity, uint8_t channel, uint64_t offset) {
    if (const auto message = noteOnMessage(noteNumber, velocity, channel, offset)) send(*message);
}

void GeneratorBank::playAtTime(uint8_t noteNumber, uint8_t velocity, uint8_t channel, MIDITimeStamp timeStamp) {
    const auto message = noteOnMessage(noteNumber, velocity, channel, 0);
    if (!message) return;
    const auto placed = placement(timeStamp);
    send(*message, placed ? std::optional(timeline_.noteOn(noteNumber, *placed)) : std::nullopt);
}

void GeneratorBank::stopAtTime(const NoteMessage& message, MIDITimeStamp timeStamp) {
    const auto placed = placement(timeStamp);
    if (!placed) {
        send(message);
        return;
    }
    const auto end = timeline_.noteOff(uint8_t(message.data1), *placed);
    send(message, end.sampleTime);
    cutOff(end);
}

void GeneratorBank::endAllNotesAtTime(bool immediate, MIDITimeStamp timeStamp) {
    const auto placed = placement(timeStamp);
    if (!placed) {
        endAllNotes(immediate);
        return;
    }
    const auto end = timeline_.allNotesOff(*placed);
    cutOff(end);  // first: those frames come before its own, and a unit applies changes in the order they are made
    const AUEventTimeScope at(end.sampleTime);
    endAllNotes(immediate);
}

void GeneratorBank::cutOff(const SourceTimeline::End& end) const {
    // The note's messages were made before these, for the same frame, and a kernel applies what is timed alike in
    // the order it was made: the note begins, is let go, and falls silent before a frame of it is rendered.
    for (const auto& cut : end.unheard) {
        const AUEventTimeScope at(cut.sampleTime);
        for (const auto& sampler : samplers_) sampler->silence(cut.note);
    }
}

void GeneratorBank::send(const NoteMessage& message, std::optional<AUEventSampleTime> sampleTime) const {
    for (const auto& sampler : samplers_) {
        const auto unit = sampler->avAudioUnit();
        if (!unit) continue;
        if (!sampleTime) {
            MusicDeviceMIDIEvent(unit->audioUnit(), message.status, message.data1, message.data2,
                                 message.offsetSampleFrame);
            continue;
        }
        const uint8_t bytes[3] = {uint8_t(message.status), uint8_t(message.data1 & 0x7f), uint8_t(message.data2 & 0x7f)};
        unit->auAudioUnit()->scheduleMIDIEvent(*sampleTime, 0, 3, bytes);
    }
}

std::optional<AUEventSampleTime> GeneratorBank::sampleTimeFor(MIDITimeStamp timeStamp) {
    const auto placed = placement(timeStamp);
    return placed ? std::optional(timeline_.order(*placed)) : std::nullopt;
}

std::optional<MIDIEventTime::Placement> GeneratorBank::placement(MIDITimeStamp timeStamp) const {
    if (timeStamp == 0) return std::nullopt;  // before anything is read that the render thread may not read
    // Every sampler renders in the same cycles of the same engine: one timeline for all.
    for (const auto& sampler : samplers_)
        if (const auto unit = sampler->avAudioUnit()) return MIDIEventTime::place(timeStamp, *unit);
    return std::nullopt;
}
