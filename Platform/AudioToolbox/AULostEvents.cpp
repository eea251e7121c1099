/*
 * Keeps parameter changes and note ends as marks instead of queued events, so repeats of the same
 * one merge. Each keeper sets its mark, then due_, then notes an arrival.
 */
#include "AULostEvents.h"

#include "AUArrivalCount.h"

AULostEvents::AULostEvents()
    : pages_(2 * kWords * sizeof(uint64_t)), words_(static_cast<uint64_t*>(pages_.data())) {}

void AULostEvents::keepParameterChange(AUParameter& parameter) {
    parameter.markChangeLost();
    due_.store(true, std::memory_order_release);
    AUArrivalCount::noteArrival();
}

bool AULostEvents::keepNoteEnd(const uint8_t* bytes, std::size_t length) {
    if (!bytes || length < 3 || bytes[1] > 0x7F || bytes[2] > 0x7F) return false;
    const uint8_t status = bytes[0] & 0xF0;
    const uint8_t channel = bytes[0] & 0x0F;
    const uint8_t data1 = bytes[1];
    // A note-on with velocity 0 also ends a note. Channel 2, note 100 goes to word 2 * 2 + 1 = 5,
    // bit 36.
    if (status == 0x80 || (status == 0x90 && bytes[2] == 0)) {
        noteWord(status == 0x80 ? kNoteOffs : kSilentNoteOns, std::size_t(channel) * 2 + data1 / 64)
            .fetch_or(uint64_t(1) << (data1 % 64), std::memory_order_acq_rel);
    } else if (status == 0xB0 && (data1 == kAllSoundOff || data1 == kAllNotesOff)) {
        (data1 == kAllSoundOff ? allSoundOff_ : allNotesOff_)
            .fetch_or(uint16_t(1u << channel), std::memory_order_acq_rel);
    } else {
        return false;
    }
    // Stored after the bits with release order, so a thread that reads true with acquire order
    // also sees them.
    due_.store(true, std::memory_order_release);
    AUArrivalCount::noteArrival();
    return true;
}
