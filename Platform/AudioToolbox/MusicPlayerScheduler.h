#pragma once

#include "MIDITypes.h"
#include "MusicPlayerClock.h"
#include "MusicSequenceTypes.h"

#include <vector>

class MusicSequenceStore;
class MusicTrackData;
struct MusicTrackEvent;

// The state of one player and the work of its clock: each advance moves the playing position on through the
// sequence's tempo map at the play rate and gathers the events of every track that fall in between, at their
// beat times, honouring each track's loop info (a looping track repeats its events before the loop duration
// as many times as it says, forever for 0, and plays nothing at or after it). A note is a note-on and, at its
// end, a note-off; notes still sounding when the player stops or jumps get their note-offs then.
//
// The fields and gather calls are guarded by the store's mutex; deliver runs without it.
class MusicPlayerScheduler {
public:
    struct Message {
        MusicTimeStamp beat;
        int rank;  // note-offs (0) before other events (1) of one beat
        bool toEndpoint;
        AUNode node;
        MIDIEndpointRef endpoint;
        std::vector<UInt8> bytes;
    };

    MusicSequence sequence = nullptr;
    bool playing = false;
    MusicTimeStamp time = 0;
    Float64 rate = 1;
    bool manualClock = false;
    MusicPlayerClock clock;  // not guarded: started and stopped outside the store's mutex

    // Advances by that many seconds of the clock; the events due, in time order.
    std::vector<Message> advance(MusicSequenceStore& store, Float64 seconds);
    // The note-offs of the notes sounding, which stop sounding.
    std::vector<Message> silence();
    // Sends each message to its node's receiver or its endpoint.
    static void deliver(const std::vector<Message>& messages);

private:
    void gather(const MusicTrackData& track, MusicTimeStamp from, MusicTimeStamp to,
                std::vector<Message>& messages);
    void emit(const MusicTrackEvent& event, MusicTimeStamp beat, const MusicTrackData& track,
              std::vector<Message>& messages);

    std::vector<Message> sounding_;  // note-offs of notes whose note-on went out, at their beats
};
