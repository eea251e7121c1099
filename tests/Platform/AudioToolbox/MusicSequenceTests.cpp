/*
 * Exercises the editing interface of music sequences without playing anything: inserting events,
 * changing beat ranges, properties, iterators, tempo conversion, destinations and the text dump.
 * The fixture makes a sequence with one ordinary track and also fetches the tempo track that the
 * sequence already owns. Tests change a track through the API and then read all its events back as
 * a list to compare with what is expected. Several tests concentrate on refused calls, checking
 * both the status and that the track stayed as it was. Tests that dispose the fixture's handles
 * must leave a live sequence for TearDown.
 */
#include "CAShow.h"
#include "MusicSequenceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace MusicSequenceTestSupport;

namespace {

class MusicSequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(NewMusicSequence(&sequence), noErr);
        ASSERT_EQ(MusicSequenceNewTrack(sequence, &track), noErr);
        // Fetched, not created: it exists from the start and is released with the sequence.
        ASSERT_EQ(MusicSequenceGetTempoTrack(sequence, &tempoTrack), noErr);
    }
    void TearDown() override { DisposeMusicSequence(sequence); }

    // The data1 bytes of the track's events, in track order, with their times.
    static std::vector<std::pair<MusicTimeStamp, int>> marks(MusicTrack t) {
        // Reads each event as a channel message, so it suits only tracks that hold nothing else.
        std::vector<std::pair<MusicTimeStamp, int>> out;
        for (const auto& e : eventsOf(t)) out.emplace_back(e.time, e.as<MIDIChannelMessage>().data1);
        return out;
    }

    MusicSequence sequence = nullptr;
    MusicTrack track = nullptr;
    MusicTrack tempoTrack = nullptr;
};

TEST_F(MusicSequenceTest, EventsStayInTimeOrderAndTheLengthGrowsToTheLastEnd) {
    // Inserted out of order on purpose, with two events at beat 2 to show that the later insertion
    // goes behind the earlier one.
    addChannel(track, 2, 0xB0, 1);
    addChannel(track, 0, 0xB0, 2);
    addChannel(track, 2, 0xB0, 3);  // after the other event at 2
    addNote(track, 1, 60, 3.5f);
    EXPECT_EQ(eventsOf(track).size(), 4u);
    std::vector<MusicTimeStamp> times;
    for (const auto& e : eventsOf(track)) times.push_back(e.time);
    EXPECT_EQ(times, (std::vector<MusicTimeStamp>{0, 1, 2, 2}));
    EXPECT_EQ(eventsOf(track)[2].as<MIDIChannelMessage>().data1, 1);
    EXPECT_EQ(eventsOf(track)[3].as<MIDIChannelMessage>().data1, 3);
    // The note starts at 1 and lasts 3.5 beats, so its end, not the last event's start at 2, sets
    // the length.
    EXPECT_DOUBLE_EQ(lengthOf(track), 4.5);

    UInt32 count = 0;
    EXPECT_EQ(MusicSequenceGetTrackCount(sequence, &count), noErr);
    EXPECT_EQ(count, 1u);  // the tempo track is not counted
    MusicTrack second = nullptr;
    EXPECT_EQ(MusicSequenceGetIndTrack(sequence, 0, &second), noErr);
    EXPECT_EQ(second, track);
    // With one track, index 1 is the first one out of range.
    EXPECT_EQ(MusicSequenceGetIndTrack(sequence, 1, &second), kAudioToolboxErr_TrackIndexError);
}

// Each case starts from events at beats 0, 1, 2, 3 whose data1 is 10 + beat.
TEST_F(MusicSequenceTest, ClearMergeAndCopyInsertOverBeatRanges) {
    enum Op { clear, merge, copyInsert, mergeIntoOther, copyInsertIntoOther };
    // The range takes in its start but not its end. The insertion point is ignored when clearing.
    struct Case {
        const char* name;
        Op op;
        MusicTimeStamp start, end, at;
        std::vector<std::pair<MusicTimeStamp, int>> expected;  // of the destination
    };
    // Clearing leaves a gap: 13 stays at beat 3. Merging 0 to 2 at beat 1 adds 10 at 1 and 11 at
    // 2, behind the events already there, and does not pick up its own copies. Copy-insert first
    // moves everything from beat 1 on by the range's two beats, so 11, 12 and 13 go to 3, 4 and 5,
    // then places the copies at 1 and 2. In the other track a merge leaves 50 at beat 1, while a
    // copy-insert moves it to 3.
    const std::vector<Case> cases{
        {"clear the middle", clear, 1, 3, 0, {{0, 10}, {3, 13}}},
        {"clear an empty range", clear, 2, 2, 0, {{0, 10}, {1, 11}, {2, 12}, {3, 13}}},
        {"clear past the end", clear, 2.5, 100, 0, {{0, 10}, {1, 11}, {2, 12}}},
        {"merge into itself", merge, 0, 2, 1, {{0, 10}, {1, 11}, {1, 10}, {2, 12}, {2, 11}, {3, 13}}},
        {"copy-insert into itself", copyInsert, 0, 2, 1, {{0, 10}, {1, 10}, {2, 11}, {3, 11}, {4, 12}, {5, 13}}},
        {"merge into another", mergeIntoOther, 1, 3, 0.5, {{0.5, 11}, {1, 50}, {1.5, 12}}},
        {"copy-insert into another", copyInsertIntoOther, 1, 3, 0.5, {{0.5, 11}, {1.5, 12}, {3, 50}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MusicTrack source = nullptr, other = nullptr;
        // Each case gets new tracks, disposed at its end, so no edit carries over to the next one.
        MusicSequenceNewTrack(sequence, &source);
        MusicSequenceNewTrack(sequence, &other);
        for (int beat = 0; beat < 4; ++beat) addChannel(source, beat, 0xB0, UInt8(10 + beat));
        addChannel(other, 1, 0xB0, 50);
        OSStatus status = noErr;
        switch (c.op) {
            case clear: status = MusicTrackClear(source, c.start, c.end); break;
            case merge: status = MusicTrackMerge(source, c.start, c.end, source, c.at); break;
            case copyInsert: status = MusicTrackCopyInsert(source, c.start, c.end, source, c.at); break;
            case mergeIntoOther: status = MusicTrackMerge(source, c.start, c.end, other, c.at); break;
            case copyInsertIntoOther: status = MusicTrackCopyInsert(source, c.start, c.end, other, c.at); break;
        }
        EXPECT_EQ(status, noErr);
        // For operations between two tracks the result to check is in the destination, not the
        // source.
        const bool intoOther = c.op == mergeIntoOther || c.op == copyInsertIntoOther;
        EXPECT_EQ(marks(intoOther ? other : source), c.expected);
        MusicSequenceDisposeTrack(sequence, source);
        MusicSequenceDisposeTrack(sequence, other);
    }
}

TEST_F(MusicSequenceTest, OutOfRangeValuesAreRefusedAndChangeNothing) {
    addChannel(track, 1, 0xB0, 1);
    // NaN compares false with everything, so a plain test for negative values would let it
    // through.
    const double nan = std::nan("");
    EXPECT_EQ(addChannel(track, -1, 0xB0, 2), kAudio_ParamError);
    EXPECT_EQ(addChannel(track, nan, 0xB0, 2), kAudio_ParamError);
    EXPECT_EQ(addNote(track, 0, 60, -1.0f), kAudio_ParamError);
    EXPECT_EQ(addNote(track, 0, 60, INFINITY), kAudio_ParamError);
    // An end before the start is refused, whereas an empty range is accepted, as the clear cases
    // above show.
    EXPECT_EQ(MusicTrackClear(track, 2, 1), kAudio_ParamError);
    EXPECT_EQ(MusicTrackMerge(track, 0, nan, track, 0), kAudio_ParamError);
    EXPECT_EQ(MusicTrackCopyInsert(track, 0, 4, track, -2), kAudio_ParamError);
    // A tempo of zero would make a beat last forever and leave nothing to divide by when
    // converting to seconds.
    EXPECT_EQ(MusicTrackNewExtendedTempoEvent(tempoTrack, 0, 0), kAudio_ParamError);
    // The value is fine but the track is not: tempo events belong to the tempo track, and the
    // status differs from the one for bad values.
    EXPECT_EQ(MusicTrackNewExtendedTempoEvent(track, 0, 100), kAudioToolboxErr_InvalidEventType);
    const MusicTrackLoopInfo badLoop{2, -1};
    EXPECT_EQ(MusicTrackSetProperty(track, kSequenceTrackProperty_LoopInfo, &badLoop, sizeof badLoop),
              kAudio_ParamError);
    const MusicTimeStamp badLength = -4;
    EXPECT_EQ(MusicTrackSetProperty(track, kSequenceTrackProperty_TrackLength, &badLength, 0), kAudio_ParamError);
    Float64 seconds = 0;
    EXPECT_EQ(MusicSequenceGetSecondsForBeats(sequence, -1, &seconds), kAudio_ParamError);
    EXPECT_EQ(marks(track), (std::vector<std::pair<MusicTimeStamp, int>>{{1, 1}}));
    // The refused events did not stretch the length either.
    EXPECT_DOUBLE_EQ(lengthOf(track), 1);
}

TEST_F(MusicSequenceTest, PropertiesReadWholeWhateverSizeTheCallerGives) {
    const MusicTrackLoopInfo loop{4, 3};
    EXPECT_EQ(MusicTrackSetProperty(track, kSequenceTrackProperty_LoopInfo, &loop, sizeof loop), noErr);
    MusicTrackLoopInfo read{};
    // The caller's size of 0 does not limit the read. The whole value is written and the size is
    // set to what was delivered.
    UInt32 size = 0;
    EXPECT_EQ(MusicTrackGetProperty(track, kSequenceTrackProperty_LoopInfo, &read, &size), noErr);
    EXPECT_EQ(size, sizeof read);
    EXPECT_EQ(read.loopDuration, 4);
    EXPECT_EQ(read.numberOfLoops, 3);

    const MusicTimeStamp length = 7.5;
    EXPECT_EQ(MusicTrackSetProperty(track, kSequenceTrackProperty_TrackLength, &length, 0), noErr);
    // A length set by hand may reach past the content; this track has no events at all.
    EXPECT_EQ(lengthOf(track), 7.5);

    UInt32 resolution = 0;
    size = 0;
    EXPECT_EQ(MusicTrackGetProperty(tempoTrack, kSequenceTrackProperty_TimeResolution, &resolution, &size), noErr);
    EXPECT_EQ(resolution, 480u);
    // Resolution belongs to the tempo track. Any other track does not have the property, which is
    // a different error from the tempo track's, where it can be read but not written.
    EXPECT_EQ(MusicTrackGetProperty(track, kSequenceTrackProperty_TimeResolution, &resolution, &size),
              kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(MusicTrackSetProperty(tempoTrack, kSequenceTrackProperty_TimeResolution, &resolution, 0),
              kAudioUnitErr_PropertyNotWritable);
}

TEST_F(MusicSequenceTest, IteratorWalksSeeksReplacesAndDeletes) {
    for (int beat = 0; beat < 4; ++beat) addChannel(track, beat, 0xB0, UInt8(beat));
    MusicEventIterator it = nullptr;
    ASSERT_EQ(NewMusicEventIterator(track, &it), noErr);
    // Starts as true so that a call which wrote nothing would fail the check; a new iterator
    // stands on the first event.
    Boolean has = true;
    MusicEventIteratorHasPreviousEvent(it, &has);
    EXPECT_FALSE(has);
    EXPECT_EQ(MusicEventIteratorPreviousEvent(it), kAudioToolboxErr_StartOfTrack);

    // Seeking lands on the first event at or after the given time, so 1.5 finds the event at beat
    // 2.
    EXPECT_EQ(MusicEventIteratorSeek(it, 1.5), noErr);
    MusicTimeStamp time = 0;
    const void* data = nullptr;
    // Outputs the caller does not want may be null.
    MusicEventIteratorGetEventInfo(it, &time, nullptr, &data, nullptr);
    EXPECT_EQ(time, 2);
    EXPECT_EQ(MusicEventIteratorPreviousEvent(it), noErr);
    MusicEventIteratorGetEventInfo(it, &time, nullptr, nullptr, nullptr);
    EXPECT_EQ(time, 1);

    // Replacing keeps the time; the record given may be the event's own storage.
    MusicEventIteratorGetEventInfo(it, nullptr, nullptr, &data, nullptr);
    // The data pointer leads into the event being replaced, so the new record has to be copied
    // before the old storage is given up.
    EXPECT_EQ(MusicEventIteratorSetEventInfo(it, kMusicEventType_MIDIChannelMessage, data), noErr);
    const MIDINoteMessage note{0, 64, 90, 0, 0.5f};
    // The replacement may change the type too: a channel message becomes a note.
    EXPECT_EQ(MusicEventIteratorSetEventInfo(it, kMusicEventType_MIDINoteMessage, &note), noErr);
    EXPECT_EQ(eventsOf(track)[1].type, kMusicEventType_MIDINoteMessage);
    EXPECT_EQ(eventsOf(track)[1].time, 1);

    // Deleting leaves the iterator on the event that followed.
    EXPECT_EQ(MusicEventIteratorDeleteEvent(it), noErr);
    MusicEventIteratorGetEventInfo(it, &time, nullptr, nullptr, nullptr);
    EXPECT_EQ(time, 2);
    // Past the last event the iterator has no current event, and moving on, reading and deleting
    // all report the end of the track.
    EXPECT_EQ(MusicEventIteratorSeek(it, 10), noErr);
    MusicEventIteratorHasCurrentEvent(it, &has);
    EXPECT_FALSE(has);
    EXPECT_EQ(MusicEventIteratorNextEvent(it), kAudioToolboxErr_EndOfTrack);
    EXPECT_EQ(MusicEventIteratorGetEventInfo(it, &time, nullptr, nullptr, nullptr), kAudioToolboxErr_EndOfTrack);
    EXPECT_EQ(MusicEventIteratorDeleteEvent(it), kAudioToolboxErr_EndOfTrack);
    EXPECT_EQ(eventsOf(track).size(), 3u);
    DisposeMusicEventIterator(it);
}

TEST_F(MusicSequenceTest, BeatsAndSecondsFollowTheTempoMap) {
    struct Case {
        MusicTimeStamp beats;
        Float64 seconds;
    };
    // No tempo event: 120 beats per minute.
    Float64 seconds = 0;
    // Three beats at half a second each.
    MusicSequenceGetSecondsForBeats(sequence, 3, &seconds);
    EXPECT_DOUBLE_EQ(seconds, 1.5);

    // 120 until beat 2, then 60 until beat 4, then 240.
    MusicTrackNewExtendedTempoEvent(tempoTrack, 4, 240);
    MusicTrackNewExtendedTempoEvent(tempoTrack, 2, 60);
    // Beats 0 to 2 take half a second each, 2 to 4 a full second each, and those after 4 a quarter
    // second each: beat 6 is 1 + 2 + 0.5 = 3.5 seconds. Each pair is checked in both directions.
    for (const Case& c : std::vector<Case>{{0, 0}, {1, 0.5}, {2, 1}, {3, 2}, {4, 3}, {6, 3.5}}) {
        SCOPED_TRACE(c.beats);
        // Starts at -1 because the first pair expects 0, which a result left unwritten could
        // otherwise match.
        Float64 s = -1;
        MusicTimeStamp b = -1;
        EXPECT_EQ(MusicSequenceGetSecondsForBeats(sequence, c.beats, &s), noErr);
        EXPECT_DOUBLE_EQ(s, c.seconds);
        EXPECT_EQ(MusicSequenceGetBeatsForSeconds(sequence, c.seconds, &b), noErr);
        EXPECT_DOUBLE_EQ(b, c.beats);
    }
}

TEST_F(MusicSequenceTest, DisposedHandlesFindNothingAndTouchNothing) {
    addNote(track, 0, 60, 1);
    MusicEventIterator it = nullptr;
    // Opened while the track is alive, so the checks below can use an iterator that has outlived
    // its track.
    NewMusicEventIterator(track, &it);
    // The tempo track cannot be removed by itself. Its handle is valid, so the status differs from
    // the one for a disposed track.
    ASSERT_EQ(MusicSequenceDisposeTrack(sequence, tempoTrack), kAudioToolboxErr_TrackNotFound);
    ASSERT_EQ(MusicSequenceDisposeTrack(sequence, track), noErr);

    EXPECT_EQ(addNote(track, 1, 62, 1), kAudio_ParamError);
    EXPECT_EQ(MusicTrackClear(track, 0, 4), kAudio_ParamError);
    // Only the source is gone here; the tempo track is alive and is checked below to have received
    // nothing.
    EXPECT_EQ(MusicTrackMerge(track, 0, 4, tempoTrack, 0), kAudio_ParamError);
    EXPECT_EQ(MusicTrackSetDestNode(track, 3), kAudio_ParamError);
    MusicTimeStamp length = 0;
    UInt32 size = 0;
    EXPECT_EQ(MusicTrackGetProperty(track, kSequenceTrackProperty_TrackLength, &length, &size), kAudio_ParamError);
    EXPECT_EQ(MusicEventIteratorGetEventInfo(it, nullptr, nullptr, nullptr, nullptr), kAudio_ParamError);
    EXPECT_EQ(MusicEventIteratorNextEvent(it), kAudio_ParamError);
    EXPECT_EQ(NewMusicEventIterator(track, &it), kAudio_ParamError);
    EXPECT_EQ(MusicSequenceDisposeTrack(sequence, track), kAudio_ParamError);
    EXPECT_TRUE(eventsOf(tempoTrack).empty());

    // The sequence takes its tracks with it.
    MusicTrack kept = nullptr;
    MusicSequenceNewTrack(sequence, &kept);
    // Afterwards both the new track and the tempo track are refused, though neither was disposed
    // directly.
    ASSERT_EQ(DisposeMusicSequence(sequence), noErr);
    EXPECT_EQ(addNote(kept, 0, 60, 1), kAudio_ParamError);
    EXPECT_EQ(MusicTrackNewExtendedTempoEvent(tempoTrack, 0, 100), kAudio_ParamError);
    UInt32 count = 0;
    EXPECT_EQ(MusicSequenceGetTrackCount(sequence, &count), kAudio_ParamError);
    // Disposing twice is reported as a bad parameter, just like a null track in the next check.
    EXPECT_EQ(DisposeMusicSequence(sequence), kAudio_ParamError);
    EXPECT_EQ(addNote(nullptr, 0, 60, 1), kAudio_ParamError);
    NewMusicSequence(&sequence);  // for TearDown
}

TEST_F(MusicSequenceTest, DestinationsReplaceEachOther) {
    AUNode node = 0;
    MIDIEndpointRef endpoint = 0;
    // A new track has no destination, and asking for one is an error, not a zero.
    EXPECT_EQ(MusicTrackGetDestNode(track, &node), kAudioToolboxErr_IllegalTrackDestination);
    EXPECT_EQ(MusicTrackSetDestNode(track, 7), noErr);
    EXPECT_EQ(MusicTrackGetDestNode(track, &node), noErr);
    EXPECT_EQ(node, 7);
    // A track holds one destination at a time, so setting the endpoint drops node 7 and the last
    // check finds no node.
    EXPECT_EQ(MusicTrackSetDestMIDIEndpoint(track, 42), noErr);
    EXPECT_EQ(MusicTrackGetDestMIDIEndpoint(track, &endpoint), noErr);
    EXPECT_EQ(endpoint, 42u);
    EXPECT_EQ(MusicTrackGetDestNode(track, &node), kAudioToolboxErr_IllegalTrackDestination);
}

TEST_F(MusicSequenceTest, ShowDescribesALiveSequenceOnly) {
    addNote(track, 1, 60, 0.5f);
    MusicTrackNewExtendedTempoEvent(tempoTrack, 0, 90);
    char* text = nullptr;
    std::size_t size = 0;
    // The stream writes into a buffer it allocates. The pointer and size are dependable only after
    // a flush or close, so the file is closed before the text is read, and the buffer must be
    // freed by the caller.
    FILE* file = open_memstream(&text, &size);
    CAShowFile(sequence, file);
    CAShowFile(reinterpret_cast<void*>(track), file);  // a track is not a sequence
    std::fclose(file);
    const std::string shown(text, size);
    std::free(text);
    EXPECT_NE(shown.find("MusicSequence: 1 tracks"), std::string::npos);
    EXPECT_NE(shown.find("tempo 90.000 bpm"), std::string::npos);
    EXPECT_NE(shown.find("note 60, velocity 100"), std::string::npos);
    // The search begins at the second character: the heading may stand at the very start, but a
    // second one, as the track handle might have produced, must not follow.
    EXPECT_EQ(shown.find("MusicSequence", 1), std::string::npos);
}

}  // namespace
