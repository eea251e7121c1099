#pragma once

#include "AURenderEvent.h"
#include "ClosedRange.h"
#include "MIDITypes.h"
#include "SXMIDIInstrument.h"
#include "SXMixer.h"
#include "SXSampler.h"
#include "SourceTimeline.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// The instrument's sound source: one sampler per tuned waveform file, all summed by `sourceMixer`. Every
// sampler plays every note; the voice graph decides which one is heard by their master volumes, which
// start at 0. As a MIDI instrument it also owns a private virtual destination, "Subhowl 1", whose notes
// reach only the base class and make no sound.
//
// Make it with GeneratorBank::make(): the destination needs the bank's shared owner.
class GeneratorBank : public SXMIDIInstrument {
public:
    static constexpr const char* midiInputName = "Subhowl 1";

    // One MIDI message for a sampler's unit, ready for the music-device call.
    struct NoteMessage {
        uint32_t status;
        uint32_t data1;
        uint32_t data2;
        uint32_t offsetSampleFrame;
        bool operator==(const NoteMessage&) const = default;
    };

    // Builds the samplers from AudioConstants::soundPaths() (empty samplers; the voice graph loads them).
    GeneratorBank();
    static std::shared_ptr<GeneratorBank> make() { return SXMIDIInstrument::make<GeneratorBank>(); }

    // Sends a note-on to every sampler that has a unit. Safe on the render thread: no allocation, no lock.
    // (It hides the tuning-table play of the node base, which would make literal arguments ambiguous.)
    void play(uint8_t noteNumber, uint8_t velocity, uint8_t channel, uint64_t offset);
    // The same for a note from a MIDI source, played at its time stamp (host time) as the source timeline places
    // it, or at once before the samplers have rendered. Not for the render thread.
    void playAtTime(uint8_t noteNumber, uint8_t velocity, uint8_t channel, MIDITimeStamp timeStamp);
    // A note-off from a MIDI source (`message`, for every sampler) at its time stamp as playAtTime places notes. A
    // note it ends that began while the engine was stopped, with no cycle rendered since, is cut off where it
    // began: never heard, it is not heard as it ends either. Not for the render thread.
    void stopAtTime(const NoteMessage& message, MIDITimeStamp timeStamp);
    // The same for a source's All Notes Off: every note ends as endAllNotes ends it. With a time stamp of 0, it is
    // endAllNotes, and as safe on the render thread.
    void endAllNotesAtTime(bool immediate, MIDITimeStamp timeStamp);

    // Sends a message to every sampler that has a unit: at its offset into the next render call, or at the sample
    // time given. Safe on the render thread.
    void send(const NoteMessage& message, std::optional<AUEventSampleTime> sampleTime = std::nullopt) const;
    // Where a message stamped `timeStamp` plays on the samplers' timeline (see SourceTimeline); none before they
    // have rendered, or for a time stamp of 0. Not for the render thread.
    std::optional<AUEventSampleTime> sampleTimeFor(MIDITimeStamp timeStamp);

    // A panic on every sampler: each note ends (cut off when immediate, else released) and the keys held are
    // forgotten. Safe on the render thread.
    void endAllNotes(bool immediate);
    // All Sound Off on every sampler at the offset's frame (as notes are placed): the keys held are forgotten
    // and every voice falls silent within a few milliseconds. Safe on the render thread.
    void allSoundOff(uint64_t offset);
    // The same from a MIDI source, at its time stamp as playAtTime places notes. Not for the render thread.
    void allSoundOffAtTime(MIDITimeStamp timeStamp);

    // The message play() sends for a note; none when the note lies outside sampler1Range.
    std::optional<NoteMessage> noteOnMessage(uint8_t noteNumber, uint8_t velocity, uint8_t channel,
                                             uint64_t offset) const;
    // The All Sound Off message on the bank's channel, at the offset's frame.
    NoteMessage allSoundOffMessage(uint64_t offset) const;

    // Where a note's sample offset lands: that many frames into the next render call, whatever the call's
    // length (the unit holds events past the call's end for the calls after it). Offsets that do not fit
    // the call's 32 bits are played at once. The voice graph's note-off uses the same rule.
    static uint32_t sampleFrameOffset(uint64_t offset);

    // Pitch offsets in semitones, combined by the conductor into every sampler's pitch bend. Safe to read and
    // write from any thread.
    double globalbend() const { return globalbend_.load(std::memory_order_relaxed); }
    void setGlobalbend(double value) { globalbend_.store(value, std::memory_order_relaxed); }
    double sampler1Detune() const { return sampler1Detune_.load(std::memory_order_relaxed); }
    void setSampler1Detune(double value) { sampler1Detune_.store(value, std::memory_order_relaxed); }
    double sampler1PitchBend() const { return sampler1PitchBend_.load(std::memory_order_relaxed); }
    void setSampler1PitchBend(double value) { sampler1PitchBend_.store(value, std::memory_order_relaxed); }

    // Notes outside this range are not played. Set it before notes are played.
    ClosedRange<uint8_t> sampler1Range() const { return sampler1Range_; }
    void setSampler1Range(ClosedRange<uint8_t> range) { sampler1Range_ = range; }
    uint8_t channel() const { return channel_; }
    void setChannel(uint8_t channel) { channel_ = channel; }

    const std::vector<std::shared_ptr<SXSampler>>& samplers() const { return samplers_; }
    const std::shared_ptr<SXMixer>& sourceMixer() const { return sourceMixer_; }

    const std::set<uint8_t>& onNotes() const { return onNotes_; }
    void setOnNotes(std::set<uint8_t> notes) { onNotes_ = std::move(notes); }

    // Incoming velocities 0 ... 127 map linearly onto these bounds. Set them before notes are played.
    double layer1VelocityMin() const { return layer1VelocityMin_; }
    void setLayer1VelocityMin(double value) { layer1VelocityMin_ = value; }
    double layer1VelocityMax() const { return layer1VelocityMax_; }
    void setLayer1VelocityMax(double value) { layer1VelocityMax_ = value; }

    // The settings every sampler of the bank starts with.
    static SXSamplerParameters samplerParameters();

private:
    std::optional<MIDIEventTime::Placement> placement(MIDITimeStamp timeStamp) const;
    // Cuts the end's unheard notes off on every sampler.
    void cutOff(const SourceTimeline::End& end) const;

    std::atomic<double> globalbend_{0};
    std::atomic<double> sampler1Detune_{0};
    std::atomic<double> sampler1PitchBend_{0};
    ClosedRange<uint8_t> sampler1Range_{0, 127};
    uint8_t channel_ = 0;
    std::vector<std::shared_ptr<SXSampler>> samplers_;
    std::shared_ptr<SXMixer> sourceMixer_;
    SourceTimeline timeline_;
    std::set<uint8_t> onNotes_;
    double layer1VelocityMin_ = 0;
    double layer1VelocityMax_ = 127;
};
