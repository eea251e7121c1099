/*
 * Takes the sequencer through file loading, tempo and time signature maps, track changes,
 * quantised positions, playback and looping. Results are checked twice over in many places: by the
 * sequencer's own answers and by reading the underlying MusicSequence tracks. The fixture gives
 * each test a new sequencer and a temporary folder for MIDI files built from bytes. Playback runs
 * on a manual clock, so no test waits for real time, and a refused call is recognised by its log
 * line and by what it left unchanged.
 */
#include "MusicNodeReceivers.h"
#include "MusicPlayer.h"
#include "MusicSequence.h"
#include "MusicTrack.h"
#include "MusicSequenceTestSupport.h"
#include "SXAppleSequencer.h"
#include "SXMusicTrack.h"
#include "SonorixEngineFixture.h"
#include "StandardMIDIFileBytes.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace smf = StandardMIDIFileBytes;

using namespace MusicSequenceTestSupport;

namespace {

class SXAppleSequencerTest : public SonorixEngineFixture {
protected:
    void SetUp() override {
        // The base fixture goes first because the sequencer is built on what it sets up; TearDown
        // runs the other way round.
        SonorixEngineFixture::SetUp();
        // The process id keeps test programs running at the same time out of each other's files.
        folder = std::filesystem::temp_directory_path() / ("apple-sequencer-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        sequencer = SXAppleSequencer::make();
    }
    void TearDown() override {
        sequencer.reset();
        std::filesystem::remove_all(folder);
        SonorixEngineFixture::TearDown();
    }
    URL write(const std::string& name, const smf::Bytes& bytes) {
        const auto path = folder / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its URL is handed out.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return URL::fileURLWithPath(path);
    }
    // Asks the sequence on each call instead of holding the handle, since the track belongs to
    // whichever sequence is current.
    MusicTrack tempoTrack() const {
        MusicTrack track = nullptr;
        MusicSequenceGetTempoTrack(sequencer->sequence(), &track);
        return track;
    }
    static SXDuration beats(double b) { return SXDuration(b, 60); }
    // Two tracks of notes at 96 ticks a beat after a tempo track with a tempo and a time signature.
    static smf::Bytes twoTrackFile() {
        return smf::file(smf::header(1, 3, 96),
                         {smf::track({{0, smf::tempo(500000)}, {0, {0xFF, 0x58, 0x04, 3, 2, 24, 8}}}),
                          smf::track({{0, {0x90, 60, 100}}, {96, {0x80, 60, 0}}, {0, {0xB0, 1, 2}}}, 96),
                          smf::track({{48, {0x91, 64, 90}}, {144, {0x81, 64, 0}}})});
    }

    std::filesystem::path folder;
    std::shared_ptr<SXAppleSequencer> sequencer;
};

TEST_F(SXAppleSequencerTest, LoadsAFileAndWrapsEachTrack) {
    sequencer->newTrack("before");
    // Looping is switched on over 4 beats before the load, so that the checks below can tell a
    // loop renewed for the file's 2 beats from the old one.
    sequencer->setLoopInfo(beats(4), 0);
    const auto url = write("two.mid", twoTrackFile());
    sequencer->loadMIDIFile(url);
    // The track called before is gone, and the file's tempo track is not counted although the
    // header announces three tracks.
    ASSERT_EQ(sequencer->tracks().size(), 2u);
    EXPECT_EQ(sequencer->trackCount(), 2);
    EXPECT_EQ(sequencer->timeResolution(), 96u);
    for (const auto& track : sequencer->tracks()) {
        const auto metas = eventsOf(track->internalMusicTrack(), kMusicEventType_Meta);
        ASSERT_FALSE(metas.empty());
        EXPECT_EQ(nameOf(metas.back()), "InitializedTrack");
        EXPECT_EQ(metas.back().time, 0);
        MusicTrackLoopInfo loop{};
        UInt32 size = 0;
        MusicTrackGetProperty(track->internalMusicTrack(), kSequenceTrackProperty_LoopInfo, &loop, &size);
        EXPECT_EQ(loop.loopDuration, 2);  // looping was on: the new tracks loop over the length
    }
    EXPECT_EQ(sequencer->length().beats, 2);
    EXPECT_EQ(sequencer->tempo(), 120);
    EXPECT_EQ(sequencer->getTimeSignature(0), (SXTimeSignature{3, TimeSignatureBottomValue::four}));

    // Its data is a Standard MIDI File of 480 ticks a beat.
    const auto data = sequencer->genData();
    ASSERT_TRUE(data.has_value());
    // The first 14 bytes are the whole header chunk. Its count of 3 is the two tracks plus the
    // tempo track.
    EXPECT_EQ(smf::Bytes(data->begin(), data->begin() + 14), smf::header(1, 3, 480));

    // A failed load has already dropped the old tracks and tempo map.
    capture.clear();
    sequencer->loadMIDIFile(write("bad.mid", {'M', 'T', 'h', 'd', 0}));
    // Writing the file again only serves to get the same URL for the expected message.
    EXPECT_TRUE(logged("error reading midi file url: " + write("bad.mid", {'M', 'T', 'h', 'd', 0}).description() +
                       ", read status: " + std::to_string(kAudioFileInvalidFileError)));
    EXPECT_TRUE(sequencer->tracks().empty());
    EXPECT_TRUE(sequencer->allTempoEvents().empty());
    EXPECT_TRUE(sequencer->allTimeSignatureEvents().empty());

    // From the main bundle by name.
    Bundle::setMain(std::make_shared<Bundle>(folder, nlohmann::json::object()));
    sequencer->loadMIDIFile(std::string("two"));
    EXPECT_EQ(sequencer->tracks().size(), 2u);
    sequencer->loadMIDIFile(std::string("missing"));
    EXPECT_TRUE(logged("No midi file found"));
    EXPECT_EQ(sequencer->tracks().size(), 2u);
    EXPECT_EQ(SXAppleSequencer::make(std::string("two"))->tracks().size(), 2u);
}

TEST_F(SXAppleSequencerTest, AddsTheNotesOfAnotherFileAsTracks) {
    sequencer->newTrack("own")->add(40, 100, beats(0), beats(3));
    sequencer->addMIDIFileTracks(write("two.mid", twoTrackFile()), true);
    // One track of its own and two from the file; the file's tempo track does not come along.
    ASSERT_EQ(sequencer->tracks().size(), 3u);
    const auto added = sequencer->tracks()[1];
    const auto notes = added->getMIDINoteData();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].noteNumber, 60);
    // Only notes are taken over, so the controller event in the file's first note track is
    // dropped.
    EXPECT_TRUE(eventsOf(added->internalMusicTrack(), kMusicEventType_MIDIChannelMessage).empty());
    EXPECT_EQ(added->length(), 3);  // the length the sequencer had
    // 48 ticks at 96 a beat give position 0.5.
    EXPECT_EQ(sequencer->tracks()[2]->getMIDINoteData().at(0).position.beats, 0.5);
}

TEST_F(SXAppleSequencerTest, SetTempoLeavesOneTempoAndKeepsTimeSignatures) {
    sequencer->newTrack("t")->add(60, 100, beats(0), beats(16));
    struct Case {
        double asked, written;
    };
    // Tempos are held between 10 and 280, so 5 becomes 10 and 300 becomes 280, while both limits
    // pass unchanged.
    for (const auto& c : std::vector<Case>{{5, 10}, {10, 10}, {300, 280}, {280, 280}, {120, 120}}) {
        SCOPED_TRACE(c.asked);
        sequencer->addTempoEventAt(90, beats(4));
        // Beat 20 lies past the 16 beats of the track, so setTempo() has to remove tempo events
        // beyond the end too.
        sequencer->addTempoEventAt(100, beats(20));
        sequencer->addTimeSignatureEvent(2, {6, TimeSignatureBottomValue::eight}, 24, 8, true);
        sequencer->setTempo(c.asked);
        EXPECT_EQ(sequencer->allTempoEvents(), (std::vector<std::pair<double, double>>{{0, c.written}}));
        // The final true in the call above removes earlier time signatures, so the count stays at
        // one from round to round.
        EXPECT_EQ(sequencer->allTimeSignatureEvents().size(), 1u);
    }
    sequencer->addTempoEventAt(300, beats(8));
    EXPECT_EQ(sequencer->allTempoEvents().back(), (std::pair<double, double>{8, 280}));
}

TEST_F(SXAppleSequencerTest, TempoAtAPosition) {
    sequencer->newTrack("t")->add(60, 100, beats(0), beats(32));
    // Written straight to the tempo track, so reading is tested apart from the sequencer's own way
    // of adding tempos.
    MusicTrackNewExtendedTempoEvent(tempoTrack(), 0, 100);
    MusicTrackNewExtendedTempoEvent(tempoTrack(), 8, 140);
    // A tempo applies from its own beat onwards: 7.9 still has 100, 8 already has 140, and the
    // last one holds for good.
    for (const auto& [at, tempo] : std::vector<std::pair<double, double>>{{7.9, 100}, {8, 140}, {20, 140}})
        EXPECT_EQ(sequencer->getTempo(at), tempo) << at;

    // The playing position's tempo, also with a time signature just before it.
    sequencer->addTimeSignatureEvent(9, {3, TimeSignatureBottomValue::four}, 24, 8, false);
    // The time signature at 9 is the nearest event before 10. A search that stopped there without
    // looking at the type would miss the tempo at 8.
    sequencer->setTime(10);
    EXPECT_EQ(sequencer->tempo(), 140);

    auto late = SXAppleSequencer::make();
    late->newTrack("t");
    late->addTempoEventAt(90, beats(4));
    // Before the first tempo event the answer is the default of 120.
    EXPECT_EQ(late->getTempo(3.9), 120);
    EXPECT_EQ(late->tempo(), 120);  // the position (0) lies before the first tempo event
    late->setSequence(nullptr);
    EXPECT_EQ(late->tempo(), 0);
    // sequencePointer() still answers after setSequence(nullptr), which is how the sequence can be
    // put back.
    late->setSequence(late->sequencePointer() ? static_cast<MusicSequence>(late->sequencePointer()) : nullptr);
}

TEST_F(SXAppleSequencerTest, TimeSignatures) {
    // With no time signature event the answer is 4/4.
    EXPECT_EQ(sequencer->getTimeSignature(3), (SXTimeSignature{4, TimeSignatureBottomValue::four}));
    sequencer->addTimeSignatureEvent(0, {6, TimeSignatureBottomValue::eight}, 24, 8, false);
    auto metas = eventsOf(tempoTrack(), kMusicEventType_Meta);
    ASSERT_EQ(metas.size(), 1u);
    EXPECT_EQ(metas[0].as<MIDIMetaEvent>().metaEventType, 0x58);
    // The second byte is the exponent of the denominator: 2^3 = 8, so 6/8 is stored as 6, 3.
    EXPECT_EQ(metas[0].metaData(), (std::vector<UInt8>{6, 3, 24, 8}));
    sequencer->addTimeSignatureEvent(4, {2, TimeSignatureBottomValue::two}, 12, 8, false);
    EXPECT_EQ(sequencer->getTimeSignature(3.5).description(), "6/8");
    EXPECT_EQ(sequencer->getTimeSignature(4).description(), "2/2");

    // Denominators of 0 and 5 are skipped with a log line.
    for (UInt8 bad : {UInt8(0), UInt8(5)}) {
        // MIDIMetaEvent ends in a data array of variable length, so the record is sized as the
        // offset of data plus the four data bytes.
        std::vector<UInt8> record(offsetof(MIDIMetaEvent, data) + 4);
        auto* meta = reinterpret_cast<MIDIMetaEvent*>(record.data());
        meta->metaEventType = 0x58;
        meta->dataLength = 4;
        record[offsetof(MIDIMetaEvent, data)] = 7;
        record[offsetof(MIDIMetaEvent, data) + 1] = bad;
        MusicTrackNewMetaEvent(tempoTrack(), 6, meta);
    }
    capture.clear();
    EXPECT_EQ(sequencer->allTimeSignatureEvents().size(), 2u);
    EXPECT_TRUE(logged("Inavlid time signature bottom value"));
    sequencer->addTimeSignatureEvent(1, {5, TimeSignatureBottomValue::sixteen}, 24, 8, true);
    EXPECT_EQ(sequencer->allTimeSignatureEvents().size(), 1u);
    // Counted on the raw track, because allTimeSignatureEvents() would pass over the two bad
    // events even if they were still there.
    EXPECT_EQ(eventsOf(tempoTrack(), kMusicEventType_Meta).size(), 1u);
}

TEST_F(SXAppleSequencerTest, TracksAreAddedAndDeletedByIndex) {
    EXPECT_EQ(sequencer->length().beats, 0);
    // Without tracks the length is 0, and a position relative to a length of 0 is not a number.
    EXPECT_TRUE(std::isnan(sequencer->currentRelativePosition().beats));
    auto first = sequencer->newTrack("first");
    auto second = sequencer->newTrack("second");
    EXPECT_EQ(sequencer->tracks().back(), second);
    // The indices just outside the valid 0 and 1. Neither may change the track count.
    for (int index : {-1, 2}) {
        capture.clear();
        sequencer->deleteTrack(index);
        EXPECT_TRUE(logged("Can't get track for index"));
        EXPECT_EQ(sequencer->trackCount(), 2);
    }
    sequencer->deleteTrack(0);
    // The wrapper list and the underlying sequence have to shrink together, so both are checked.
    EXPECT_EQ(sequencer->tracks(), (std::vector<std::shared_ptr<SXMusicTrack>>{second}));
    EXPECT_EQ(sequencer->trackCount(), 1);
    // The deleted track's handle is stale and harmless.
    first->add(60, 100, beats(0), beats(1));
    EXPECT_TRUE(first->getMIDINoteData().empty());
    EXPECT_EQ(first->length(), 0);
}

// With a pattern of 4 beats and a step of 1.
TEST_F(SXAppleSequencerTest, QuantizedPositionsAroundThePlayingPosition) {
    sequencer->newTrack("t")->setLengthSoft(beats(4));
    struct Case {
        double position, previous, next, nearest;
    };
    // A tie goes up, so 1.5 gives 2. A result of 4 wraps to 0, as with the next step after 3.4 and
    // the nearest to 3.6. Positions past the pattern are first brought into it: 5.2 counts as 1.2.
    for (const auto& c : std::vector<Case>{{1.4, 1, 2, 1}, {1.5, 1, 2, 2}, {3.4, 3, 0, 3}, {3.6, 3, 0, 0}, {5.2, 1, 2, 1}}) {
        SCOPED_TRACE(c.position);
        sequencer->setTime(c.position);
        EXPECT_DOUBLE_EQ(sequencer->previousQuantizedPosition(1).beats, c.previous);
        EXPECT_DOUBLE_EQ(sequencer->nextQuantizedPosition(1).beats, c.next);
        EXPECT_DOUBLE_EQ(sequencer->nearestQuantizedPosition(1).beats, c.nearest);
    }
}

TEST_F(SXAppleSequencerTest, SecondsAndBeatsOnTheTempoMap) {
    sequencer->setTempo(120);
    EXPECT_DOUBLE_EQ(sequencer->duration(2).beats, 4);
    EXPECT_DOUBLE_EQ(sequencer->duration(-2).beats, -4);
    // The helper gives its durations a tempo of 60, yet 4 beats come out as 2 seconds: the
    // sequencer's tempo of 120 counts, and the sign is kept.
    EXPECT_DOUBLE_EQ(sequencer->seconds(beats(-4)), -2);
    sequencer->addTempoEventAt(60, beats(4));
    // Four beats at 120 take 2 seconds and the other two at 60 take 2 more, 4 in all.
    EXPECT_DOUBLE_EQ(sequencer->seconds(beats(6)), 4);
    sequencer->setSequence(nullptr);
    // Without a sequence the conversions answer 0 and there is no file data, instead of a failure.
    EXPECT_EQ(sequencer->duration(2).beats, 0);
    capture.clear();
    EXPECT_EQ(sequencer->timeResolution(), 0u);
    EXPECT_TRUE(logged("Couldn't get sequence for time resolution"));
    EXPECT_FALSE(sequencer->genData().has_value());
    sequencer->setSequence(static_cast<MusicSequence>(sequencer->sequencePointer()));
}

// Its player plays every track to its destination; while it plays, tracks are neither added nor deleted.
TEST_F(SXAppleSequencerTest, PlaysItsTracksAndRefusesTrackChangesMeanwhile) {
    std::vector<std::vector<UInt8>> received;
    // The receiver holds received by reference, so it is removed at the end of the test, before
    // that vector goes.
    MusicNodeReceivers::set(41, [&](const std::vector<UInt8>& bytes) { received.push_back(bytes); });
    auto track = sequencer->newTrack("t");
    track->add(60, 100, beats(0.5), beats(0.5));
    track->addController(7, 80, beats(1.5), 1);
    track->setNodeOutput(41);
    // Time now moves only through MusicPlayerAdvanceManualClock(), so the event order and the
    // final position are exact.
    ASSERT_EQ(MusicPlayerSetManualClock(sequencer->musicPlayer(), true), noErr);
    sequencer->setRate(2);
    EXPECT_EQ(sequencer->rate(), 2);
    sequencer->preroll();
    sequencer->play();
    EXPECT_TRUE(sequencer->isPlaying());
    // 40 steps of 0.01 make 0.4 seconds, which is 0.8 beats at 120 and 1.6 at rate 2. That passes
    // the note on at 0.5, the note off at 1 and the controller at 1.5.
    for (int i = 0; i < 40; ++i) MusicPlayerAdvanceManualClock(sequencer->musicPlayer(), 0.01);  // 1.6 beats
    // The controller was added on channel 1, which gives the status byte 0xB1.
    EXPECT_EQ(received, (std::vector<std::vector<UInt8>>{{0x90, 60, 100}, {0x80, 60, 0}, {0xB1, 7, 80}}));
    EXPECT_NEAR(sequencer->currentPosition().beats, 1.6, 1e-9);

    capture.clear();
    sequencer->deleteTrack(0);
    EXPECT_TRUE(logged("Can't delete sequencer track during playback"));
    sequencer->addMIDIFileTracks(write("two.mid", twoTrackFile()), false);
    EXPECT_TRUE(logged("Can't add tracks during playback"));
    // Neither refused call changed the track list.
    EXPECT_EQ(sequencer->tracks().size(), 1u);
    sequencer->stop();
    EXPECT_FALSE(sequencer->isPlaying());
    sequencer->rewind();
    EXPECT_EQ(sequencer->currentPosition().beats, 0);
    MusicNodeReceivers::remove(41);
}

TEST_F(SXAppleSequencerTest, LengthAndLoopingApplyToEveryTrack) {
    auto a = sequencer->newTrack("a");
    auto b = sequencer->newTrack("b");
    a->add(60, 100, beats(0), beats(6));
    b->add(62, 100, beats(1), beats(1));
    // The longest track decides: a ends at beat 6 and b at beat 2.
    EXPECT_EQ(sequencer->length().beats, 6);
    // The new length shortens a and extends b, and the tempo track takes it as well.
    sequencer->setLength(beats(4));
    EXPECT_EQ(a->length(), 4);
    EXPECT_EQ(b->length(), 4);
    MusicTimeStamp tempoLength = 0;
    UInt32 size = 0;
    MusicTrackGetProperty(tempoTrack(), kSequenceTrackProperty_TrackLength, &tempoLength, &size);
    EXPECT_EQ(tempoLength, 4);

    // A length that is no length changes no track, the tempo track neither.
    sequencer->setLength(beats(-2));
    EXPECT_TRUE(logged("Length refused"));
    EXPECT_EQ(a->length(), 4);
    // A length change can discard notes, so the counts show that the refusal came before a track
    // was touched.
    EXPECT_EQ(eventsOf(a->internalMusicTrack(), kMusicEventType_MIDINoteMessage).size(), 1u);
    EXPECT_EQ(eventsOf(b->internalMusicTrack(), kMusicEventType_MIDINoteMessage).size(), 1u);
    MusicTrackGetProperty(tempoTrack(), kSequenceTrackProperty_TrackLength, &tempoLength, &size);
    EXPECT_EQ(tempoLength, 4);

    // A duration above 0 with 0 loops means looping without end; a duration of 0 means no loop.
    auto loopOf = [&](const SXMusicTrack& t) {
        MusicTrackLoopInfo info{};
        UInt32 n = 0;
        MusicTrackGetProperty(t.internalMusicTrack(), kSequenceTrackProperty_LoopInfo, &info, &n);
        return std::pair<double, int>(info.loopDuration, info.numberOfLoops);
    };
    sequencer->toggleLoop();
    EXPECT_TRUE(sequencer->loopEnabled());
    // Switched on without a duration, the loop covers the sequencer's length of 4.
    EXPECT_EQ(loopOf(*b), (std::pair<double, int>{4, 0}));
    // Looping is already on, and the new duration replaces the old one on the tracks.
    sequencer->enableLooping(beats(2));
    EXPECT_EQ(loopOf(*a), (std::pair<double, int>{2, 0}));
    sequencer->toggleLoop();
    EXPECT_FALSE(sequencer->loopEnabled());
    EXPECT_EQ(loopOf(*a), (std::pair<double, int>{0, 0}));
    sequencer->clearRange(beats(0), beats(4));
    // The notes start at beats 0 and 1, both inside the cleared range, which includes its start.
    EXPECT_TRUE(a->isEmpty() && b->isEmpty());
}

}  // namespace
