/*
 * Reads and writes Standard MIDI Files through a music sequence. Test files are built in memory
 * from headers, chunks and lists of delta time and bytes, then loaded into the fixture's empty
 * sequence, whose tracks and tempo track are inspected afterwards. One test feeds in malformed
 * files and checks that the sequence keeps its earlier content, another writes a sequence out and
 * compares the reloaded copy event by event. Ticks become beats by dividing by the header's
 * division, which is where the expected times and durations come from.
 */
#include "MusicSequenceTestSupport.h"
#include "StandardMIDIFileBytes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace MusicSequenceTestSupport;
namespace smf = StandardMIDIFileBytes;

namespace {

class MusicSequenceFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(NewMusicSequence(&sequence), noErr); }
    void TearDown() override { DisposeMusicSequence(sequence); }

    // Loads into the fixture's own sequence and hands back the status, so a test can load several
    // times and see what each attempt leaves behind.
    OSStatus load(const smf::Bytes& bytes) {
        return MusicSequenceFileLoadData(sequence, bytes, kMusicSequenceFile_MIDIType, 0);
    }
    // Index 0 is the first ordinary track; the tempo track is outside this numbering and is
    // reached through the helper below.
    MusicTrack trackAt(UInt32 index) {
        MusicTrack t = nullptr;
        MusicSequenceGetIndTrack(sequence, index, &t);
        return t;
    }
    MusicTrack tempoTrack() {
        MusicTrack t = nullptr;
        MusicSequenceGetTempoTrack(sequence, &t);
        return t;
    }
    UInt32 trackCount() {
        UInt32 n = 0;
        MusicSequenceGetTrackCount(sequence, &n);
        return n;
    }

    MusicSequence sequence = nullptr;
};

// A format-0 file at 96 ticks per beat: a tempo, a time signature, notes under running status (one ended by a
// note-on of velocity 0, one never ended), a controller, a program change, a name and system-exclusive data.
TEST_F(MusicSequenceFileTest, FormatZeroSplitsTheTempoMapFromTheTrack) {
    // The first number of each entry is its delay in ticks after the entry before it. The delays
    // add up to 120 ticks, and the closing 96 puts the end of the track at tick 216, or beat 2.25.
    const auto bytes = smf::file(
        smf::header(0, 1, 96),
        {smf::track({{0, smf::tempo(1000000)},
                     {0, {0xFF, 0x58, 0x04, 6, 3, 24, 8}},
                     {0, {0xFF, 0x03, 0x03, 'B', 'a', 's'}},
                     {0, {0x91, 60, 100}},
                     {48, {64, 90}},          // running status: note-on 64
                     {48, {60, 0}},           // velocity 0 ends 60 after one beat
                     {0, {0xB1, 7, 127}},
                     {24, {0x81, 64, 33}},    // ends 64 with release velocity 33
                     {0, {0xC2, 5}},
                     {0, {0xF0, 0x03, 0x7E, 0x01, 0xF7}},
                     {0, {0x93, 40, 80}}},    // never ended
                    96)});
    ASSERT_EQ(load(bytes), noErr);
    ASSERT_EQ(trackCount(), 1u);

    const auto tempo = eventsOf(tempoTrack());
    // The tempo and the time signature move to the tempo track, while the name stays with the
    // notes.
    ASSERT_EQ(tempo.size(), 2u);
    EXPECT_EQ(tempo[0].type, kMusicEventType_ExtendedTempo);
    // The file stores microseconds per beat: 60,000,000 / 1,000,000 = 60.
    EXPECT_DOUBLE_EQ(tempo[0].as<ExtendedTempoEvent>().bpm, 60);
    EXPECT_EQ(tempo[1].type, kMusicEventType_Meta);
    EXPECT_EQ(tempo[1].as<MIDIMetaEvent>().metaEventType, 0x58);
    UInt32 resolution = 0, size = 0;
    MusicTrackGetProperty(tempoTrack(), kSequenceTrackProperty_TimeResolution, &resolution, &size);
    // Taken over from the file's division; a new sequence starts with 480.
    EXPECT_EQ(resolution, 96u);

    const auto events = eventsOf(trackAt(0));
    // A name, three notes, a controller, a program change and one raw data event. Note-offs do not
    // count, since each is folded into its note's duration and release velocity.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].as<MIDIMetaEvent>().metaEventType, 0x03);
    struct Note {
        MusicTimeStamp time;
        UInt8 channel, note, velocity, release;
        Float32 duration;
    };
    auto noteAt = [&](std::size_t i) {
        const auto& n = events[i].as<MIDINoteMessage>();
        EXPECT_EQ(events[i].type, kMusicEventType_MIDINoteMessage);
        return Note{events[i].time, n.channel, n.note, n.velocity, n.releaseVelocity, n.duration};
    };
    auto same = [](const Note& a, const Note& b) {
        // Exact comparison works because the times and durations used here are binary fractions
        // such as 0.5 and 0.75.
        return a.time == b.time && a.channel == b.channel && a.note == b.note && a.velocity == b.velocity &&
               a.release == b.release && a.duration == b.duration;
    };
    EXPECT_TRUE(same(noteAt(1), {0, 1, 60, 100, 0, 1.0f}));
    // Starts at tick 48, beat 0.5, and ends at tick 120, beat 1.25, which leaves a duration of
    // 0.75.
    EXPECT_TRUE(same(noteAt(2), {0.5, 1, 64, 90, 33, 0.75f}));
    EXPECT_EQ(events[3].as<MIDIChannelMessage>().status, 0xB1);
    EXPECT_EQ(events[3].time, 1);
    EXPECT_EQ(events[4].as<MIDIChannelMessage>().status, 0xC2);
    EXPECT_EQ(events[4].as<MIDIChannelMessage>().data1, 5);
    EXPECT_EQ(events[5].type, kMusicEventType_MIDIRawData);
    // The length byte 0x03 belongs to the file format and is not stored with the data.
    EXPECT_EQ(events[5].as<MIDIRawData>().length, 4u);  // 0xF0 and the three bytes after it
    // Starts at tick 120 and is closed at tick 216, so it lasts 96 ticks, exactly one beat.
    EXPECT_TRUE(same(noteAt(6), {1.25, 3, 40, 80, 0, 1.0f}));  // ended at the end of the track
    EXPECT_DOUBLE_EQ(lengthOf(trackAt(0)), 2.25);
}

// Format 1: the first track is the tempo track; the others add their tempo changes to it.
TEST_F(MusicSequenceFileTest, FormatOneGivesTheFirstTrackToTheTempoMap) {
    // The division is 480, so the first track ends at 1920 ticks, beat 4. The third track's tempo
    // change and note both fall at tick 960, beat 2.
    const auto bytes = smf::file(smf::header(1, 3, 480),
                                 {smf::track({{0, smf::tempo(500000)}, {0, {0xFF, 0x03, 0x01, 'T'}}}, 1920),
                                  smf::track({{480, {0x90, 60, 100}}, {480, {0x80, 60, 0}}}),
                                  smf::track({{960, smf::tempo(250000)}, {0, {0x90, 67, 100}}, {240, {0x90, 67, 0}}})});
    ASSERT_EQ(load(bytes), noErr);
    // Three track chunks leave two ordinary tracks, because the first one fills the tempo track.
    ASSERT_EQ(trackCount(), 2u);
    const auto tempo = eventsOf(tempoTrack());
    ASSERT_EQ(tempo.size(), 3u);
    // The first track's name goes along with it, unlike in format 0, where the name stays with the
    // notes.
    EXPECT_EQ(tempo[1].as<MIDIMetaEvent>().metaEventType, 0x03);
    EXPECT_EQ(tempo[2].time, 2);
    // Came from the third track: 60,000,000 / 250,000 = 240.
    EXPECT_DOUBLE_EQ(tempo[2].as<ExtendedTempoEvent>().bpm, 240);
    EXPECT_DOUBLE_EQ(lengthOf(tempoTrack()), 4);
    EXPECT_EQ(eventsOf(trackAt(0)).at(0).time, 1);
    EXPECT_EQ(eventsOf(trackAt(1)).at(0).as<MIDINoteMessage>().duration, 0.5f);
    Float64 seconds = 0;
    MusicSequenceGetSecondsForBeats(sequence, 3, &seconds);
    // Two beats at 120 take 1 second and the third beat, at 240, takes 0.25.
    EXPECT_DOUBLE_EQ(seconds, 1.25);
}

TEST_F(MusicSequenceFileTest, FilesThatCannotBeReadLoadNothing) {
    MusicTrack own = nullptr;
    MusicSequenceNewTrack(sequence, &own);
    // Content from before the loads; every failed load below must leave exactly this one note.
    addNote(own, 0, 60, 1);
    const auto note = smf::track({{0, {0x90, 60, 100}}, {10, {0x80, 60, 0}}});
    auto truncated = smf::file(smf::header(0, 1, 96), {note});
    // Cuts the end off the track while its declared length stays the same.
    truncated.resize(truncated.size() - 2);
    auto lying = smf::file(smf::header(0, 1, 96), {note});
    // A chunk opens with four bytes of name and four of length, highest byte first, so offset 7 is
    // the lowest length byte. The track chunk is last in the file, hence the count back from the
    // end.
    lying[lying.size() - note.size() + 7] = 0x40;  // the track's length says more than is there
    struct Case {
        const char* name;
        smf::Bytes bytes;
        OSStatus status;
    };
    // Broken files give the invalid-file status, while format 2 and time-code division, which are
    // well formed but not supported, give the sequence-type status. A delta time may take at most
    // four bytes, and the fifth case needs a fifth because four in a row have their top bit set.
    // System-exclusive data cancels running status, so the pair 62, 9 after it has no status to
    // belong to. The meta event declares nine bytes and supplies one.
    const std::vector<Case> cases{
        {"empty", {}, kAudioFileInvalidFileError},
        {"not a header", smf::file(smf::chunk("RIFF", {0, 0, 0, 1, 0, 96}), {note}), kAudioFileInvalidFileError},
        {"short header", smf::file(smf::chunk("MThd", {0, 0, 0, 1}), {note}), kAudioFileInvalidFileError},
        {"format 2", smf::file(smf::header(2, 1, 96), {note}), kAudioToolboxErr_InvalidSequenceType},
        {"time-code division", smf::file(smf::header(0, 1, 0xE728), {note}), kAudioToolboxErr_InvalidSequenceType},
        {"division 0", smf::file(smf::header(0, 1, 0), {note}), kAudioFileInvalidFileError},
        {"truncated track", truncated, kAudioFileInvalidFileError},
        {"lying length", lying, kAudioFileInvalidFileError},
        {"five-byte delta",
         smf::file(smf::header(0, 1, 96), {smf::chunk("MTrk", {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100})}),
         kAudioFileInvalidFileError},
        {"data without a status", smf::file(smf::header(0, 1, 96), {smf::track({{0, {60, 100}}})}),
         kAudioFileInvalidFileError},
        {"running status ended by system-exclusive data",
         smf::file(smf::header(0, 1, 96), {smf::track({{0, {0x90, 60, 100}}, {0, {0xF0, 0x01, 0xF7}}, {0, {62, 9}}})}),
         kAudioFileInvalidFileError},
        {"a real-time byte", smf::file(smf::header(0, 1, 96), {smf::track({{0, {0xF8}}})}), kAudioFileInvalidFileError},
        {"a status as data", smf::file(smf::header(0, 1, 96), {smf::track({{0, {0x90, 0x90, 100}}})}),
         kAudioFileInvalidFileError},
        {"meta data past the end", smf::file(smf::header(0, 1, 96), {smf::track({{0, {0xFF, 0x01, 0x09, 'a'}}}, -1)}),
         kAudioFileInvalidFileError},
    };
    // The cases share one sequence without a reset, so anything a failed load left behind would
    // also fail the cases after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(c.bytes), c.status);
        EXPECT_EQ(trackCount(), 1u);
        EXPECT_EQ(eventsOf(trackAt(0)).size(), 1u);
        EXPECT_TRUE(eventsOf(tempoTrack()).empty());
    }
    // A missing file has its own status, distinct from the one for unreadable content.
    EXPECT_EQ(MusicSequenceFileLoad(sequence, URL::fileURLWithPath("/nonexistent/file.mid"), 0, 0),
              kAudioFileFileNotFoundError);
}

// Every kind of event, a tempo map and time signatures survive a trip through the file's bytes.
TEST_F(MusicSequenceFileTest, WrittenSequencesLoadBackTheSame) {
    MusicTrack a = nullptr, b = nullptr;
    MusicSequenceNewTrack(sequence, &a);
    MusicSequenceNewTrack(sequence, &b);
    MusicTrackNewExtendedTempoEvent(tempoTrack(), 0, 100);
    // 100 and 150 beats per minute are 600,000 and 400,000 microseconds per beat, both whole
    // numbers, so the tempo events can compare equal after the trip.
    MusicTrackNewExtendedTempoEvent(tempoTrack(), 8, 150);
    const auto signature = metaRecord(0x58, {6, 3, 24, 8});
    MusicTrackNewMetaEvent(tempoTrack(), 4, reinterpret_cast<const MIDIMetaEvent*>(signature.data()));
    const auto name = metaRecord(0x03, {'L', 'e', 'a', 'd'});
    MusicTrackNewMetaEvent(a, 0, reinterpret_cast<const MIDIMetaEvent*>(name.data()));
    addNote(a, 0, 60, 1.5f, 100, 2, 40);
    // The first note ends at beat 1.5, where this one begins. The note-off has to come before the
    // note-on in the file, or reading it back would pair them wrongly.
    addNote(a, 1.5, 60, 0.25f, 90, 2);  // a note-off and a note-on of one key at one tick
    // Beat 2.125 is tick 1020 at 480 per beat. The times in this test fall on whole ticks, so none
    // of them is rounded by the file.
    addChannel(a, 2.125, 0xE2, 0x00, 0x40);
    addChannel(a, 3, 0xC2, 7);
    const auto sysex = rawRecord({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    MusicTrackNewMIDIRawDataEvent(b, 1, reinterpret_cast<const MIDIRawData*>(sysex.data()));
    addNote(b, 2, 36, 4, 127);
    const MusicTimeStamp longer = 12;
    // The last note of this track ends at beat 6, so a length of 12 survives only if the file's
    // end-of-track position carries it.
    MusicTrackSetProperty(b, kSequenceTrackProperty_TrackLength, &longer, 0);

    std::vector<UInt8> bytes;
    ASSERT_EQ(MusicSequenceFileCreateData(sequence, kMusicSequenceFile_MIDIType, kMusicSequenceFileFlags_EraseFile,
                                          480, &bytes),
              noErr);
    // Guards the slice below: a header chunk is 8 bytes of name and length plus 6 of data.
    ASSERT_GE(bytes.size(), 14u);
    // Three tracks are written for a sequence of two, since the tempo track comes first as a track
    // of its own.
    EXPECT_EQ(smf::Bytes(bytes.begin(), bytes.begin() + 14), smf::header(1, 3, 480));

    MusicSequence copy = nullptr;
    NewMusicSequence(&copy);
    ASSERT_EQ(MusicSequenceFileLoadData(copy, bytes, kMusicSequenceFile_AnyType, 0), noErr);
    MusicTrack copyTempo = nullptr, copyA = nullptr, copyB = nullptr;
    MusicSequenceGetTempoTrack(copy, &copyTempo);
    MusicSequenceGetIndTrack(copy, 0, &copyA);
    MusicSequenceGetIndTrack(copy, 1, &copyB);
    EXPECT_EQ(eventsOf(copyTempo), eventsOf(tempoTrack()));
    EXPECT_EQ(eventsOf(copyA), eventsOf(a));
    EXPECT_EQ(eventsOf(copyB), eventsOf(b));
    EXPECT_EQ(lengthOf(copyB), 12);
    // Probes the start, the inside of the first tempo, the change at beat 8 and the stretch after
    // it. Beat 13 should give 8 x 0.6 + 5 x 0.4 = 6.8 seconds.
    for (MusicTimeStamp beat : {0.0, 5.0, 8.0, 13.0}) {
        Float64 original = 0, loaded = 0;
        MusicSequenceGetSecondsForBeats(sequence, beat, &original);
        MusicSequenceGetSecondsForBeats(copy, beat, &loaded);
        EXPECT_NEAR(loaded, original, 1e-6) << beat;  // tempos pass through whole microseconds per beat
    }
    DisposeMusicSequence(copy);
}

TEST_F(MusicSequenceFileTest, LoadsFromAFile) {
    // The process id keeps test processes running at the same time from sharing a file.
    const auto path = std::filesystem::temp_directory_path() / ("sequence-" + std::to_string(::getpid()) + ".mid");
    const auto bytes = smf::file(smf::header(0, 1, 480), {smf::track({{0, {0x90, 60, 100}}, {480, {0x80, 60, 0}}})});
    // The stream is a temporary, so it is closed and its data flushed at the end of this
    // statement, before the load opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failure here does not end the test, so the file is still removed.
    EXPECT_EQ(MusicSequenceFileLoad(sequence, URL::fileURLWithPath(path), kMusicSequenceFile_MIDIType, 0), noErr);
    std::filesystem::remove(path);
    EXPECT_EQ(trackCount(), 1u);
    EXPECT_EQ(eventsOf(trackAt(0)).at(0).as<MIDINoteMessage>().duration, 1.0f);
}

}  // namespace
