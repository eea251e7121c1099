/*
 * Edits tracks through SXMusicTrack and then reads the underlying MusicTrack with eventsOf, so
 * that most results are checked against the stored events and not against the wrapper's own view.
 * Covered are name events, message bytes, hard and soft lengths, clearing, copying and loop
 * counts. A track also keeps an initial snapshot, taken when an existing MusicTrack is wrapped and
 * empty when the track is made by name, and resetToInit() goes back to it. The final test runs the
 * operations on a disposed handle and then on a null one.
 */
#include "MusicSequence.h"
#include "MusicTrack.h"
#include "MusicSequenceTestSupport.h"
#include "SXAppleSequencer.h"
#include "SXMusicTrack.h"
#include "SonorixEngineFixture.h"

#include <limits>

using namespace MusicSequenceTestSupport;

namespace {

class SXMusicTrackTest : public SonorixEngineFixture {
protected:
    // At tempo 60 a beat lasts one second. The tests here compare beats, so the tempo matters just
    // where it is read back.
    static SXDuration beats(double b) { return SXDuration(b, 60); }
    // Pairs of time and note number, in the order in which the track holds its events. Velocity,
    // duration and channel are left out and need checks of their own.
    static std::vector<std::pair<MusicTimeStamp, int>> notesOf(const SXMusicTrack& track) {
        std::vector<std::pair<MusicTimeStamp, int>> out;
        for (const auto& e : eventsOf(track.internalMusicTrack(), kMusicEventType_MIDINoteMessage))
            out.emplace_back(e.time, e.as<MIDINoteMessage>().note);
        return out;
    }
};

TEST_F(SXMusicTrackTest, NamedTracksCarryTheirNameAsAnEvent) {
    // The empty name must still produce an event, with length 0. The other name has characters of
    // several bytes: in UTF-8 its seven characters take ten bytes, and the event's length counts
    // bytes.
    for (const std::string name : {"", "Bässe ♪"}) {
        auto track = SXMusicTrack::make(name);
        const auto metas = eventsOf(track->internalMusicTrack(), kMusicEventType_Meta);
        ASSERT_EQ(metas.size(), 1u);
        EXPECT_EQ(metas[0].time, 0);
        EXPECT_EQ(metas[0].as<MIDIMetaEvent>().metaEventType, 3);
        EXPECT_EQ(metas[0].as<MIDIMetaEvent>().dataLength, name.size());
        EXPECT_EQ(nameOf(metas[0]), name);
        // The name event is not part of the snapshot of a track made by name, so resetting such a
        // track would go back to no events at all.
        EXPECT_TRUE(eventsOf(track->initMusicTrack()).empty());
        EXPECT_EQ(track->trackPointer(), track->internalMusicTrack());
    }

    // Wrapping by name adds a name event each time; wrapping for a sequencer adds none.
    auto sequencer = SXAppleSequencer::make();
    MusicTrack raw = nullptr;
    MusicSequenceNewTrack(sequencer->sequence(), &raw);
    const MIDINoteMessage note{0, 60, 100, 0, 1.0f};
    MusicTrackNewMIDINoteEvent(raw, 0, &note);
    // Both wrappers are released at once, yet their name events stay: raw belongs to the
    // sequencer's sequence, and a wrapper going away doesn't undo what it wrote.
    SXMusicTrack::make(raw, "One");
    SXMusicTrack::make(raw, "Two");
    auto plain = SXMusicTrack::make(raw, sequencer);
    EXPECT_EQ(eventsOf(raw, kMusicEventType_Meta).size(), 2u);
    EXPECT_EQ(plain->sequencer(), sequencer);
    // The three events are the note and the two names, all present before this wrapper was made.
    EXPECT_EQ(eventsOf(plain->initMusicTrack()).size(), 3u);  // the snapshot is a copy
}

TEST_F(SXMusicTrackTest, ChannelMessagesMaskTheChannelAndNotesKeepIt) {
    auto track = SXMusicTrack::make("t");
    // Channel 17 doesn't fit the status byte's low four bits: 17 & 0x0F is 1, so the status
    // becomes 0xB0 | 1 = 0xB1.
    track->addController(7, 100, beats(0), 17);
    track->addAftertouch(60, 30, beats(0.5), 2);
    track->addChannelAftertouch(40, beats(1), 3);
    // The reset writes the centre value 8192 on channel 0: low seven bits 0x00, high seven bits
    // 0x40.
    track->resetPitchBend(beats(1.5));
    // 16383 is the largest 14-bit value, so both data bytes are 0x7F.
    track->addPitchBend(16383, beats(2), 4);
    track->add(60, 90, beats(2.5), beats(1), 17);
    const auto channel = eventsOf(track->internalMusicTrack(), kMusicEventType_MIDIChannelMessage);
    const std::vector<std::array<UInt8, 3>> expected{
        {0xB1, 7, 100}, {0xA2, 60, 30}, {0xD3, 40, 0}, {0xE0, 0x00, 0x40}, {0xE4, 0x7F, 0x7F}};
    ASSERT_EQ(channel.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& m = channel[i].as<MIDIChannelMessage>();
        EXPECT_EQ((std::array<UInt8, 3>{m.status, m.data1, m.data2}), expected[i]) << i;
        EXPECT_EQ(m.reserved, 0);
    }
    const auto notes = eventsOf(track->internalMusicTrack(), kMusicEventType_MIDINoteMessage);
    ASSERT_EQ(notes.size(), 1u);
    // A note event has a whole byte for its channel, so 17 is stored unmasked here, unlike the
    // controller above.
    EXPECT_EQ(notes[0].as<MIDINoteMessage>().channel, 17);
    EXPECT_EQ(notes[0].as<MIDINoteMessage>().releaseVelocity, 0);

    // The bytes are stored whole, with the leading 0xF0 and the closing 0xF7 counted in the length
    // of 4.
    track->addSysEx({0xF0, 0x7E, 0x09, 0xF7}, beats(3));
    const auto raw = eventsOf(track->internalMusicTrack(), kMusicEventType_MIDIRawData);
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].as<MIDIRawData>().length, 4u);
    EXPECT_EQ(raw[0].record.back(), 0xF7);
}

// A hard length keeps what lies before it: notes running past it end there, and events at or after it go
// (rather than coming back moved on by the length).
TEST_F(SXMusicTrackTest, SetLengthCutsNotesAndDropsWhatLiesBeyond) {
    auto track = SXMusicTrack::make("t");
    track->add(60, 100, beats(0), beats(1));
    track->add(62, 100, beats(1), beats(3));     // runs past 2
    track->add(64, 100, beats(1.5), beats(0.5));  // ends exactly at 2
    track->add(65, 100, beats(3), beats(1));      // starts after 2
    // An event exactly at the new length counts as beyond it and is dropped, while a note that
    // merely ends there is kept whole.
    track->addController(1, 1, beats(2));
    track->setLength(beats(2));
    EXPECT_EQ(track->length(), 2);
    EXPECT_EQ(notesOf(*track), (std::vector<std::pair<MusicTimeStamp, int>>{{0, 60}, {1, 62}, {1.5, 64}}));
    const auto notes = eventsOf(track->internalMusicTrack(), kMusicEventType_MIDINoteMessage);
    // The note began at 1 and lasted 3 beats, to 4. Cut at 2, it has 2 - 1 = 1 beat left.
    EXPECT_EQ(notes[1].as<MIDINoteMessage>().duration, 1.0f);
    EXPECT_EQ(notes[1].as<MIDINoteMessage>().releaseVelocity, 0);
    EXPECT_EQ(notes[2].as<MIDINoteMessage>().duration, 0.5f);
    EXPECT_TRUE(eventsOf(track->internalMusicTrack(), kMusicEventType_MIDIChannelMessage).empty());
    EXPECT_EQ(eventsOf(track->internalMusicTrack(), kMusicEventType_Meta).size(), 1u);  // the name stays

    track->setLength(beats(2));  // again: nothing moves
    // Growing the length again shows that the dropped events are really gone: nothing may reappear
    // between 2 and 8.
    track->setLengthSoft(beats(8));
    EXPECT_EQ(track->length(), 8);
    EXPECT_EQ(notesOf(*track), (std::vector<std::pair<MusicTimeStamp, int>>{{0, 60}, {1, 62}, {1.5, 64}}));

    // An empty track only takes the length.
    auto empty = SXMusicTrack::make("e");
    // Removes the name event as well, otherwise isEmpty() would be false at the end.
    empty->clear();
    empty->setLength(beats(5));
    EXPECT_EQ(empty->length(), 5);
    EXPECT_TRUE(empty->isEmpty());
}

// A length that is no length is refused before anything is touched: every event, the name included, stays.
TEST_F(SXMusicTrackTest, ARefusedLengthChangesNothingAndIsLogged) {
    // Each refused value gets a fresh track, so a change made by one can't hide behind the next.
    for (double refused : {-1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(refused);
        capture.clear();
        auto track = SXMusicTrack::make("t");
        track->add(60, 100, beats(0), beats(1));
        track->addController(1, 1, beats(2));
        // A known length of 3, different from the refused value, lets the last check show that the
        // old length survives.
        track->setLengthSoft(beats(3));
        const auto before = eventsOf(track->internalMusicTrack()).size();
        track->setLength(beats(refused));
        EXPECT_TRUE(logged("Length refused"));
        EXPECT_EQ(eventsOf(track->internalMusicTrack()).size(), before);
        EXPECT_EQ(eventsOf(track->internalMusicTrack(), kMusicEventType_Meta).size(), 1u);
        EXPECT_EQ(notesOf(*track), (std::vector<std::pair<MusicTimeStamp, int>>{{0, 60}}));
        EXPECT_EQ(track->length(), 3);
    }
}

TEST_F(SXMusicTrackTest, ClearsByRangeNoteAndKind) {
    auto track = SXMusicTrack::make("t");
    track->add(60, 100, beats(0), beats(1));
    track->add(62, 100, beats(1), beats(1));
    track->add(60, 100, beats(2), beats(1));
    track->addSysEx({0xF0, 0xF7}, beats(0.5));
    // Removes both notes of number 60, at beats 0 and 2, and leaves other numbers and kinds of
    // event alone.
    track->clearNote(60);
    EXPECT_EQ(notesOf(*track), (std::vector<std::pair<MusicTimeStamp, int>>{{1, 62}}));
    track->clearSysExEvents();
    track->clearMetaEvents();
    EXPECT_EQ(eventsOf(track->internalMusicTrack()).size(), 1u);
    // The second argument is a length: the range runs from 0.5 to 1.5 and so takes in the last
    // note, at beat 1.
    track->clearRange(beats(0.5), beats(1));
    EXPECT_TRUE(track->isEmpty());
    track->clearRange(beats(0), beats(4));  // empty: nothing to do

    track->add(64, 100, beats(0), beats(0.5));
    // Replacing with an empty list removes the old notes and adds none.
    track->replaceMIDINoteData({});
    EXPECT_TRUE(track->isEmpty());
    // The last two fields are duration and position. The first entry starts at beat 1 and the
    // second at beat 0, so they are read back in time order, the other way round from how they
    // were given.
    track->replaceMIDINoteData({{67, 90, 2, beats(0.25), beats(1)}, {69, 80, 0, beats(1), beats(0)}});
    const auto data = track->getMIDINoteData();
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0], (SXMIDINoteData{69, 80, 0, beats(1), beats(0)}));
    EXPECT_EQ(data[1], (SXMIDINoteData{67, 90, 2, beats(0.25), beats(1)}));
    // Durations with equal beats compare equal whatever their tempo, so the comparisons above
    // can't vouch for tempo and sample rate.
    EXPECT_EQ(data[1].duration.tempo, 60);
    EXPECT_EQ(data[1].duration.sampleRate, SXSettings::audioFormat().sampleRate());
}

TEST_F(SXMusicTrackTest, CopiesAreIndependentAndSnapshotsPutTracksBack) {
    auto sequencer = SXAppleSequencer::make();
    MusicTrack raw = nullptr;
    MusicSequenceNewTrack(sequencer->sequence(), &raw);
    const MIDINoteMessage note{0, 48, 100, 0, 1.0f};
    MusicTrackNewMIDINoteEvent(raw, 0.5, &note);
    auto track = SXMusicTrack::make(raw, "Wrapped");
    track->add(50, 100, beats(1), beats(1));
    // The track now differs from its snapshot both ways: note 50 was added and note 48 removed.
    // The reset further down has to undo both.
    track->clearNote(48);

    auto copy = track->copyOf();
    ASSERT_NE(copy, nullptr);
    // The copy takes over the notes but not the name "Wrapped", and its own snapshot is empty.
    EXPECT_EQ(nameOf(eventsOf(copy->internalMusicTrack(), kMusicEventType_Meta)[0]), "Unnamed");
    EXPECT_TRUE(eventsOf(copy->initMusicTrack()).empty());
    copy->add(70, 100, beats(0), beats(1));
    EXPECT_EQ(notesOf(*track), (std::vector<std::pair<MusicTimeStamp, int>>{{1, 50}}));
    EXPECT_EQ(notesOf(*copy), (std::vector<std::pair<MusicTimeStamp, int>>{{0, 70}, {1, 50}}));

    // Merging adds to what the target holds and doesn't look for duplicates, so note 50 at beat 1
    // is there twice afterwards.
    track->copyAndMergeTo(*copy);
    EXPECT_EQ(notesOf(*copy), (std::vector<std::pair<MusicTimeStamp, int>>{{0, 70}, {1, 50}, {1, 50}}));

    track->resetToInit();
    EXPECT_EQ(notesOf(*track), (std::vector<std::pair<MusicTimeStamp, int>>{{0.5, 48}}));
    EXPECT_EQ(track->length(), track->initLength());
    EXPECT_EQ(eventsOf(track->internalMusicTrack(), kMusicEventType_Meta).size(), 1u);  // the name at wrapping
}

TEST_F(SXMusicTrackTest, LoopCountsAreHeldWithinThirtyTwoBits) {
    auto track = SXMusicTrack::make("t");
    // 2^40 loops don't fit the signed 32-bit field. The count is held at 2^31 - 1 instead of
    // wrapping round, which would give 0.
    track->setLoopInfo(beats(4), int64_t(1) << 40);
    MusicTrackLoopInfo info{};
    UInt32 size = 0;
    MusicTrackGetProperty(track->internalMusicTrack(), kSequenceTrackProperty_LoopInfo, &info, &size);
    EXPECT_EQ(info.loopDuration, 4);
    EXPECT_EQ(info.numberOfLoops, std::numeric_limits<SInt32>::max());
}

// Without a working track, or with one its sequence has disposed, every operation does nothing and the ones
// the track logs for say so.
TEST_F(SXMusicTrackTest, AMissingOrDisposedTrackIsHarmless) {
    auto track = SXMusicTrack::make("t");
    track->add(60, 100, beats(0), beats(1));
    // Holding the sequencer keeps its sequence alive, so that just the track is disposed below.
    auto sequencer = track->sequencer();
    MusicSequenceDisposeTrack(sequencer->sequence(), track->internalMusicTrack());  // the handle is now stale
    track->add(62, 100, beats(0), beats(1));
    track->setLength(beats(1));
    track->resetToInit();
    EXPECT_TRUE(track->getMIDINoteData().empty());
    EXPECT_EQ(track->length(), 0);

    // From here on the handle is null rather than stale, and the operations in the table must log
    // that the track doesn't exist.
    track->setInternalMusicTrack(nullptr);
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const std::vector<Case> cases{
        {"add", [&] { track->add(60, 100, beats(0), beats(1)); }},
        {"addController", [&] { track->addController(1, 1, beats(0)); }},
        {"addSysEx", [&] { track->addSysEx({0xF0, 0xF7}, beats(0)); }},
        {"clearNote", [&] { track->clearNote(60); }},
        {"clearMetaEvents", [&] { track->clearMetaEvents(); }},
        {"clearRange", [&] { track->clearRange(beats(0), beats(1)); }},
        {"setLength", [&] { track->setLength(beats(1)); }},
        {"isEmpty", [&] { EXPECT_TRUE(track->isEmpty()); }},
        {"getMIDINoteData", [&] { EXPECT_TRUE(track->getMIDINoteData().empty()); }},
        {"copyOf", [&] { EXPECT_EQ(track->copyOf(), nullptr); }},
        {"resetToInit", [&] { track->resetToInit(); }},
        {"copyAndMergeTo", [&] { SXMusicTrack::make("other")->copyAndMergeTo(*track); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the message logged by the previous case would satisfy the check for the
        // next one.
        capture.clear();
        c.call();
        EXPECT_TRUE(logged("internalMusicTrack does not exist"));
    }
    // These setters and length() do nothing on a missing track either, but they stay silent, so
    // the log must hold no such message.
    capture.clear();
    track->setNodeOutput(3);
    track->setMIDIOutput(4);
    track->setLoopInfo(beats(1), 1);
    track->setLengthSoft(beats(1));
    EXPECT_EQ(track->length(), 0);
    EXPECT_FALSE(logged("internalMusicTrack"));
}

}  // namespace
