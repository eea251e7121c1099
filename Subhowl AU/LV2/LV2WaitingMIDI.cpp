/*
 * Works as a ring: a push lands at first_ + count_, wrapped, and moves no messages.
 */
#include "LV2WaitingMIDI.h"

LV2WaitingMIDI::LV2WaitingMIDI()
    : pages_(kCapacity * sizeof(LV2MIDIMessage)), messages_(static_cast<LV2MIDIMessage*>(pages_.data())) {}

// Only when not empty: count_ is unsigned and would wrap below zero.
void LV2WaitingMIDI::pop() {
    first_ = (first_ + 1) % kCapacity;
    --count_;
}

bool LV2WaitingMIDI::push(const LV2MIDIMessage& message) {
    if (count_ == kCapacity) return false;
    messages_[(first_ + count_) % kCapacity] = message;
    ++count_;
    return true;
}
