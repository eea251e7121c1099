/*
 * Turns a stretch of playing time into MIDI messages and sends them. An advance converts seconds
 * to a range of beats, gathers the tracks' events in it, adds the note-offs that have come due and
 * sorts the lot. Note-offs wait in a list that successive advances share and silencing empties.
 * Gathering needs the store's mutex, while delivery works from the finished messages alone.
 */
#include "MusicPlayerScheduler.h"

#include "CoreMIDI.h"
#include "MusicNodeReceivers.h"
#include "MusicSequenceStore.h"
#include "MusicTempoMap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// A loop repeats at most this often within one advance; a shorter loop plays no more often.
constexpr int kMaxLoopPassesPerAdvance = 4096;

// Made on first use and kept for the process; if the client cannot be created, the port stays 0
// and later calls do not try again.
MIDIPortRef outputPort() {
    static const MIDIPortRef port = [] {
        MIDIClientRef client = 0;
        MIDIPortRef made = 0;
        if (MIDIClientCreateWithBlock("Music Player", &client, nullptr) == noErr)
            MIDIOutputPortCreate(client, "Music Player Out", &made);
        return made;
    }();
    return port;
}

}  // namespace

// A note adds its note-on to the messages but its note-off to the sounding list, from which
// advance or silence takes it: a note at beat 2 lasting 0.5 leaves one for 2.5.
void MusicPlayerScheduler::emit(const MusicTrackEvent& event, MusicTimeStamp beat, const MusicTrackData& track,
                                std::vector<Message>& messages) {
    Message message{beat, 1, track.destEndpoint() != 0, track.destNode(), track.destEndpoint(), {}};
    switch (event.type) {
        case kMusicEventType_MIDINoteMessage: {
            const auto& note = event.as<MIDINoteMessage>();
            const UInt8 channel = note.channel & 0x0F, key = note.note & 0x7F;
            message.bytes = {UInt8(0x90 | channel), key, UInt8(note.velocity & 0x7F)};
            Message off = message;
            off.beat = beat + MusicTimeStamp(note.duration);
            off.rank = 0;
            off.bytes = {UInt8(0x80 | channel), key, UInt8(note.releaseVelocity & 0x7F)};
            sounding_.push_back(std::move(off));
            break;
        }
        case kMusicEventType_MIDIChannelMessage: {
            const auto& channel = event.as<MIDIChannelMessage>();
            if (channel.status < 0x80 || channel.status >= 0xF0) return;
            const UInt8 kind = channel.status & 0xF0;
            message.bytes = {channel.status, UInt8(channel.data1 & 0x7F)};
            // Program change (0xC0) and channel pressure (0xD0) have one data byte, the other
            // kinds two.
            if (kind != 0xC0 && kind != 0xD0) message.bytes.push_back(channel.data2 & 0x7F);
            break;
        }
        case kMusicEventType_MIDIRawData: {
            const auto& raw = event.as<MIDIRawData>();
            const UInt8* data = event.data.data() + offsetof(MIDIRawData, data);
            message.bytes.assign(data, data + raw.length);
            if (message.bytes.empty()) return;
            break;
        }
        default: return;  // tempo and meta events are the sequence's own
    }
    messages.push_back(std::move(message));
}

void MusicPlayerScheduler::gather(const MusicTrackData& track, MusicTimeStamp from, MusicTimeStamp to,
                                  std::vector<Message>& messages) {
    if (track.destEndpoint() == 0 && !track.hasDestNode()) return;
    const auto& events = track.events();
    // Takes start but not end, so an event exactly on the border of two advances plays once, in
    // the later one. The binary search relies on the events being sorted by time.
    auto inRange = [&](MusicTimeStamp start, MusicTimeStamp end, MusicTimeStamp shift) {
        auto first = std::lower_bound(events.begin(), events.end(), start,
                                      [](const MusicTrackEvent& e, MusicTimeStamp t) { return e.time < t; });
        for (auto it = first; it != events.end() && it->time < end; ++it) emit(*it, it->time + shift, track, messages);
    };
    const auto& loop = track.loopInfo();
    if (loop.loopDuration <= 0) {
        inRange(from, to, 0);
        return;
    }
    const MusicTimeStamp length = loop.loopDuration;
    // The pass that holds the starting beat. With a length of 4, advancing from 7.5 to 8.5 starts
    // at pass 1, playing the track's 3.5 to 4 shifted by 4; pass 2 then plays 0 to 0.5 shifted by
    // 8.
    auto pass = std::max<MusicTimeStamp>(0, std::floor(from / length));
    for (int count = 0; pass * length < to && count < kMaxLoopPassesPerAdvance; ++count, ++pass) {
        if (loop.numberOfLoops > 0 && pass >= loop.numberOfLoops) break;
        const MusicTimeStamp offset = pass * length;
        inRange(std::max<MusicTimeStamp>(0, from - offset), std::min(length, to - offset), offset);
    }
}

std::vector<MusicPlayerScheduler::Message> MusicPlayerScheduler::advance(MusicSequenceStore& store, Float64 seconds) {
    std::vector<Message> messages;
    if (!playing || !(seconds > 0)) return messages;
    auto* entry = store.sequence(sequence);
    if (!entry) return messages;
    const MusicTempoMap map(store.track(entry->tempoTrack)->data.events());
    const MusicTimeStamp from = time;
    // Going through seconds lets a tempo change inside the range count. At a steady 120 beats per
    // minute and rate 2, half a second covers 1 second of the sequence, so 2 beats.
    const MusicTimeStamp to = map.beatsForSeconds(map.secondsForBeats(from) + seconds * rate);
    for (auto handle : entry->tracks) gather(store.track(handle)->data, from, to, messages);

    // Follows the gathering so that a note ending within this same advance is also ended in it. A
    // note-off exactly at the range's end waits for the next advance.
    auto due = std::stable_partition(sounding_.begin(), sounding_.end(), [&](const Message& m) { return m.beat < to; });
    messages.insert(messages.end(), std::make_move_iterator(sounding_.begin()), std::make_move_iterator(due));
    sounding_.erase(sounding_.begin(), due);
    // At one beat note-offs go first, or the end of one note would cut off the same key struck
    // again there. Stability keeps the order of the tracks otherwise.
    std::stable_sort(messages.begin(), messages.end(), [](const Message& a, const Message& b) {
        return a.beat != b.beat ? a.beat < b.beat : a.rank < b.rank;
    });
    time = to;
    return messages;
}

std::vector<MusicPlayerScheduler::Message> MusicPlayerScheduler::silence() {
    std::vector<Message> offs = std::move(sounding_);
    sounding_.clear();
    return offs;
}

void MusicPlayerScheduler::deliver(const std::vector<Message>& messages) {
    for (const auto& message : messages) {
        if (message.toEndpoint) {
            MIDIPacketListBuffer list({{0, message.bytes}});
            MIDISend(outputPort(), message.endpoint, list.list());
        } else if (auto receiver = MusicNodeReceivers::find(message.node)) {
            receiver(message.bytes);
        }
    }
}
