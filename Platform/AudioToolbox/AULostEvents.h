#pragma once

#include "AUParameterTree.h"
#include "AURenderEvent.h"
#include "ZeroedPages.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// What a unit's full event queue could not take, kept so that nothing the sound depends on is lost:
//  - a parameter change whose value its parameter already holds: the parameter is marked, and its stored value,
//    the newest, is what the render thread applies, at once (the ramps that went missing cannot be rebuilt);
//  - a message that ends notes (a note-off, a note-on of velocity 0, all notes off, all sound off), each kept
//    per channel and note: a note whose release went missing would sound on for ever.
// Other messages are dropped as before (a note-on that does not fit is a note not played).
//
// Any thread keeps; the render thread takes what is kept at the start of a cycle, before it empties the queue,
// and hands it on after the events the queue holds (sent before the ones lost). Neither side allocates, locks or
// waits.
class AULostEvents {
public:
    AULostEvents();

    // After the parameter's value is stored.
    void keepParameterChange(AUParameter& parameter);
    // False, keeping nothing, for a message that ends no note.
    bool keepNoteEnd(const uint8_t* bytes, std::size_t length);
    // Whether anything may be kept (a cheap look, for every cycle).
    bool due() const { return due_.load(std::memory_order_relaxed); }

    // Render thread: hands each kept change and note end to `emit` once, as an event at `time`; `emit` answers false
    // when it has no room, and what it had no room for stays kept. Parameters are looked for in `tree` (without
    // one, their marks wait).
    template <typename Emit>
    void take(const AUParameterTree* tree, AUEventSampleTime time, Emit&& emit) {
        if (!due_.exchange(false, std::memory_order_acq_rel)) return;
        bool full = false;
        if (tree)
            tree->forEachParameter([&](AUParameter& parameter) {
                if (full || !parameter.takeLostChange()) return;
                AURenderEvent event{};
                event.parameter.eventSampleTime = time;
                event.parameter.eventType = AURenderEventType::Parameter;
                event.parameter.parameterAddress = parameter.address();
                event.parameter.value = parameter.storedValue();
                if (!emit(event)) {
                    full = true;
                    parameter.markChangeLost();
                }
            });
        for (uint8_t channel = 0; channel < kChannels && !full; ++channel) {
            full = !emitChannelMode(emit, time, allSoundOff_, channel, kAllSoundOff);
            if (!full) full = !emitChannelMode(emit, time, allNotesOff_, channel, kAllNotesOff);
        }
        for (std::size_t word = 0; word < kWords && !full; ++word) {
            full = !emitNotes(emit, time, noteWord(kNoteOffs, word), word, uint8_t(0x80));
            if (!full) full = !emitNotes(emit, time, noteWord(kSilentNoteOns, word), word, uint8_t(0x90));
        }
        if (full) due_.store(true, std::memory_order_release);
    }

private:
    static constexpr std::size_t kChannels = 16;
    static constexpr std::size_t kWords = kChannels * 2;  // 128 notes a channel
    static constexpr uint8_t kAllSoundOff = 120;
    static constexpr uint8_t kAllNotesOff = 123;

    template <typename Emit>
    static bool emitChannelMode(Emit& emit, AUEventSampleTime time, std::atomic<uint16_t>& channels, uint8_t channel,
                                uint8_t controller) {
        const auto bit = uint16_t(1u << channel);
        if (!(channels.load(std::memory_order_relaxed) & bit)) return true;
        if (!(channels.fetch_and(uint16_t(~bit), std::memory_order_acq_rel) & bit)) return true;
        if (emitMIDI(emit, time, uint8_t(0xB0 | channel), controller, 0)) return true;
        channels.fetch_or(bit, std::memory_order_acq_rel);
        return false;
    }
    template <typename Emit>
    static bool emitMIDI(Emit& emit, AUEventSampleTime time, uint8_t status, uint8_t data1, uint8_t data2) {
        AURenderEvent event{};
        event.MIDI.eventSampleTime = time;
        event.MIDI.eventType = AURenderEventType::MIDI;
        event.MIDI.length = 3;
        event.MIDI.data[0] = status;
        event.MIDI.data[1] = data1;
        event.MIDI.data[2] = data2;
        return emit(event);
    }
    // The notes of one word (64 notes of a channel); on a full list the rest are kept again.
    template <typename Emit>
    static bool emitNotes(Emit& emit, AUEventSampleTime time, std::atomic_ref<uint64_t> word, std::size_t index,
                          uint8_t status) {
        if (word.load(std::memory_order_relaxed) == 0) return true;
        uint64_t notes = word.exchange(0, std::memory_order_acq_rel);
        const auto channel = uint8_t(index / 2);
        while (notes) {
            const int bit = __builtin_ctzll(notes);
            if (!emitMIDI(emit, time, uint8_t(status | channel), uint8_t((index % 2) * 64 + std::size_t(bit)), 0)) {
                word.fetch_or(notes, std::memory_order_acq_rel);
                return false;
            }
            notes &= notes - 1;
        }
        return true;
    }

    // Note-offs, then note-ons of velocity 0 (kept as they were sent): a bit per note, 64 notes a word.
    enum NoteKind : std::size_t { kNoteOffs = 0, kSilentNoteOns = 1 };
    std::atomic_ref<uint64_t> noteWord(NoteKind kind, std::size_t word) const {
        return std::atomic_ref<uint64_t>(words_[std::size_t(kind) * kWords + word]);
    }

    std::atomic<bool> due_{false};
    std::atomic<uint16_t> allSoundOff_{0}, allNotesOff_{0};  // a bit per channel
    // The notes' words on pages of their own: resident only once a note end was kept, and out of the way of what
    // a unit reads every cycle.
    ZeroedPages pages_;
    uint64_t* words_;
};
