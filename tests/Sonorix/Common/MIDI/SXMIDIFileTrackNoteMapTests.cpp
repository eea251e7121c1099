/*
 * Builds small Standard MIDI Files in memory and checks the note map made from them: note times in
 * beats, range, tempo, end of track and the track chosen. The fixture installs a test MIDI backend
 * because a map also registers listeners with the shared hub, and clears that hub after each test.
 * notesOf turns a map into plain tuples, so one comparison covers number, beginning and end. The
 * last test needs no file and checks the text and equality of note data.
 */
#include "MIDITestBackend.h"
#include "SXMIDIFileTrackNoteMap.h"
#include "SXMIDINoteData.h"
#include "SonorixEngineFixture.h"
#include "StandardMIDIFileBytes.h"

#include <algorithm>

namespace smf = StandardMIDIFileBytes;

namespace {

class SXMIDIFileTrackNoteMapTest : public SonorixEngineFixture {
protected:
    void SetUp() override {
        SonorixEngineFixture::SetUp();
        backend = MIDITestBackend::install();
    }
    // Deliveries still under way are waited for first, then listeners and ports go while the
    // backend that serves them is still installed. The base tear-down comes last, mirroring SetUp.
    void TearDown() override {
        MIDITestBackend::waitUntilDelivered();
        SXMIDI::shared()->clearListeners();
        SXMIDI::shared()->destroyVirtualPorts();
        backend->uninstall();
        SonorixEngineFixture::TearDown();
    }
    static SXMIDIFile file(const smf::Bytes& bytes) { return SXMIDIFile("test.mid", bytes); }
    // Checks on the way that each duration is end minus beginning, so callers compare the two
    // times only.
    static std::vector<std::tuple<int, double, double>> notesOf(const SXMIDIFileTrackNoteMap& map) {
        std::vector<std::tuple<int, double, double>> out;
        for (const auto& n : map.noteList()) {
            EXPECT_DOUBLE_EQ(n->noteDuration, n->noteEndTime - n->noteBeginningTime);
            out.emplace_back(n->noteNum, n->noteBeginningTime, n->noteEndTime);
        }
        return out;
    }

    std::shared_ptr<MIDITestBackend> backend;
};

// A track of 480 ticks a beat after a tempo track: notes ended by note-offs and by note-ons of velocity 0, a
// note restarted while it sounds, and a note on another channel.
TEST_F(SXMIDIFileTrackNoteMapTest, FormatOneGivesNotesInBeats) {
    // The first number of an event is its distance in ticks from the one before. Note 60 runs from
    // tick 0 to 480, beats 0 to 1; 64 from 480 to 720, beats 1 to 1.5. Note 67 starts at 720,
    // starts again at 960 and ends at 1440, so only beats 2 to 3 remain.
    const auto bytes = smf::file(
        smf::header(1, 2, 480),
        {smf::track({{0, smf::tempo(0x07A120)}}),
         smf::track({{0, {0x90, 60, 100}},
                     {480, {0x80, 60, 0}},
                     {0, {0x90, 64, 100}},
                     {240, {0x90, 64, 0}},
                     {0, {0x90, 67, 80}},
                     {240, {0x90, 67, 80}},  // restarts 67 without ending it
                     {0, {0x91, 72, 100}},   // another channel: not a note here
                     {480, {0x80, 67, 0}},
                     {0, {0x81, 72, 0}}},
                    480)});
    auto map = SXMIDIFileTrackNoteMap::make(file(bytes), 0);
    EXPECT_EQ(notesOf(*map), (std::vector<std::tuple<int, double, double>>{{60, 0, 1}, {64, 1, 1.5}, {67, 2, 3}}));
    EXPECT_EQ(map->loNote(), 60);
    EXPECT_EQ(map->hiNote(), 67);
    EXPECT_EQ(map->noteRange(), 8);
    // 0x07A120 is 500000 microseconds a beat, and 60000000 / 500000 gives 120.
    EXPECT_DOUBLE_EQ(map->currentTempo(), 120);
    EXPECT_DOUBLE_EQ(map->endOfTrack(), 3);  // a note-on comes before the end of track: the last note's end
    // Track 0 is the second chunk: the tempo track is not counted.
    EXPECT_EQ(map->trackNum(), 0);
}

TEST_F(SXMIDIFileTrackNoteMapTest, FormatZeroAt96TicksABeat) {
    const auto bytes = smf::file(smf::header(0, 1, 96),
                                 {smf::track({{0, smf::tempo(0x070A20)}, {96, {0x92, 62, 90}}, {96, {0x82, 62, 0}}}, 96)});
    auto map = SXMIDIFileTrackNoteMap::make(file(bytes), 0);
    EXPECT_EQ(notesOf(*map), (std::vector<std::tuple<int, double, double>>{{62, 1, 2}}));
    EXPECT_EQ(map->loNote(), 0);  // one note: no range
    EXPECT_EQ(map->hiNote(), 0);
    EXPECT_EQ(map->noteRange(), 1);
    EXPECT_DOUBLE_EQ(map->currentTempo(), 60000000.0 / 461344);
    EXPECT_DOUBLE_EQ(map->endOfTrack(), 2);
}

TEST_F(SXMIDIFileTrackNoteMapTest, TracksAreChosenByNumberWithinTheirCount) {
    // The leading tempo track leaves three tracks, numbered 0 to 2. Numbers outside are pulled to
    // the nearest end: -4 becomes 0 and 5 becomes 2. A firstNote of -1 stands for a track without
    // notes.
    const auto bytes = smf::file(smf::header(1, 4, 480),
                                 {smf::track({}),
                                  smf::track({{0, {0xB0, 7, 100}}}, 960),  // no notes: the end of track answers
                                  smf::track({{0, {0x90, 50, 100}}, {480, {0x80, 50, 0}}}),
                                  smf::track({{0, {0x90, 70, 100}}, {480, {0x80, 70, 0}}})});
    struct Case {
        int asked, chosen, firstNote;
    };
    for (const auto& c : std::vector<Case>{{-4, 0, -1}, {1, 1, 50}, {5, 2, 70}}) {
        SCOPED_TRACE(c.asked);
        auto map = SXMIDIFileTrackNoteMap::make(file(bytes), c.asked);
        EXPECT_EQ(map->trackNum(), c.chosen);
        const auto notes = map->noteList();
        EXPECT_EQ(notes.empty() ? -1 : notes[0]->noteNum, c.firstNote);
    }
    // The end of track lies 960 ticks in, and 960 / 480 is 2 beats.
    EXPECT_DOUBLE_EQ(SXMIDIFileTrackNoteMap::make(file(bytes), 0)->endOfTrack(), 2);
}

// Files whose events cannot be placed in beats, or that have no track, give an empty map.
TEST_F(SXMIDIFileTrackNoteMapTest, FilesWithoutTracksOrBeatsGiveAnEmptyMap) {
    // Its tempo is 250000 microseconds a beat, or 240. The cases that use this chunk expect 120,
    // which shows that neither its note nor its tempo was taken.
    const auto note = smf::track({{0, smf::tempo(0x03D090)}, {10, {0x90, 60, 100}}, {10, {0x80, 60, 0}}});
    struct Case {
        const char* name;
        smf::Bytes bytes;
        bool logsNoTracks;
        double tempo;
    };
    // The set top bit of the division 0xE728 marks time code: 0xE7 is -25, for 25 frames a second,
    // and 0x28 is 40 ticks a frame. Such ticks have no fixed length in beats.
    const std::vector<Case> cases{
        {"no tracks", smf::header(1, 0, 480), true, 120},
        {"only a tempo track", smf::file(smf::header(1, 1, 480), {smf::track({{0, smf::tempo(0x03D090)}})}), true, 240},
        {"time-code frames", smf::file(smf::header(0, 1, 0xE728), {note}), false, 120},
        {"no header", note, false, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture.clear();
        auto map = SXMIDIFileTrackNoteMap::make(file(c.bytes), 0);
        EXPECT_EQ(logged("No Tracks in the MIDI File"), c.logsNoTracks);
        EXPECT_TRUE(map->noteList().empty());
        EXPECT_EQ(map->noteRange(), 1);
        EXPECT_EQ(map->currentTempo(), c.tempo);
        EXPECT_EQ(map->endOfTrack(), 0);
    }
}

// A map hooks a tempo listener of its own into the MIDI hub, and takes it out when it goes.
TEST_F(SXMIDIFileTrackNoteMapTest, HooksIntoTheMIDIHubWhileItLives) {
    auto hub = SXMIDI::shared();
    const auto before = hub->listeners().size();
    auto map = SXMIDIFileTrackNoteMap::make(file(smf::header(1, 0, 480)), 0);
    EXPECT_NE(hub->virtualInput(), 0u);
    EXPECT_NE(hub->virtualOutput(), 0u);
    EXPECT_NE(hub->outputPort(), 0u);
    auto listeners = hub->listeners();
    ASSERT_EQ(listeners.size(), before + 1);
    EXPECT_EQ(listeners.back(), map->tempoListener());
    auto clock = map->tempoListener()->clockListener();
    ASSERT_NE(clock, nullptr);
    auto observers = clock->observers();
    EXPECT_NE(std::find(observers.begin(), observers.end(), map), observers.end());
    auto tempoObservers = map->tempoListener()->tempoObservers();
    EXPECT_NE(std::find(tempoObservers.begin(), tempoObservers.end(), map), tempoObservers.end());

    // The weak pointer can expire only when no strong one is left, so the local copies that lead
    // to the listener are dropped before the map.
    std::weak_ptr<SXMIDITempoListener> listener = map->tempoListener();
    observers.clear();
    tempoObservers.clear();
    listeners.clear();
    clock.reset();
    MIDITestBackend::waitUntilDelivered();  // deliveries hold the listeners they are handing a message to
    map.reset();
    EXPECT_EQ(hub->listeners().size(), before);
    EXPECT_TRUE(listener.expired());
}

TEST(SXMIDINoteData, DescribesItselfAndComparesDurationsByBeats) {
    SXSettings::restoreDefaults();
    const SXMIDINoteData a{60, 100, 0, SXDuration(1, 60), SXDuration(2, 60)};
    EXPECT_EQ(a.description(), "note: 60\nvelocity: 100\nchannel: 0\nduration: 1.0\nposition: 2.0");
    // One beat at 60 lasts longer than one at 140, yet the two are equal because only beats count.
    EXPECT_EQ(a, (SXMIDINoteData{60, 100, 0, SXDuration(1, 140), SXDuration(2, 90)}));
    EXPECT_NE(a, (SXMIDINoteData{60, 100, 1, SXDuration(1, 60), SXDuration(2, 60)}));
    EXPECT_NE(a, (SXMIDINoteData{60, 100, 0, SXDuration(1.5, 60), SXDuration(2, 60)}));
}

}  // namespace
