#pragma once

#include "LV2MIDIMessage.h"
#include "ZeroedPages.h"

#include <cstddef>

// A host's MIDI messages that their run could not play (more on its last frames than the unit takes before the
// run's end), in the order the host sent them, for the runs that follow. Room for kCapacity, made with the
// instance: the render thread alone adds and takes, and neither allocates. Its pages become resident only as
// messages pass through.
class LV2WaitingMIDI {
public:
    // Over eighty times what the last frame of a run takes: a host would have to bring more than its runs can play
    // for dozens of runs in a row to fill it.
    static constexpr std::size_t kCapacity = std::size_t(1) << 16;

    LV2WaitingMIDI();

    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    // The oldest; only when not empty.
    const LV2MIDIMessage& front() const { return messages_[first_]; }
    void pop();
    // After the others; false, with nothing kept, when full.
    bool push(const LV2MIDIMessage& message);
    void clear() { first_ = count_ = 0; }

private:
    ZeroedPages pages_;
    LV2MIDIMessage* messages_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};
