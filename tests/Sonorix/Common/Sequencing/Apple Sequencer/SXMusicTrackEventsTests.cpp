/*
 * Builds tracks event by event and checks two ways of reading them back: the text that debug()
 * logs and the records that eventData(), noteData() and programChangeEvents() return. The listing
 * helper turns the fixture's captured log into comparable lines, so it has to be called while the
 * track still has the state under test. The last test takes the internal track away and expects
 * empty answers.
 */
#include "MusicTrack.h"
#include "SXMusicTrack.h"
#include "SonorixEngineFixture.h"

namespace {

class SXMusicTrackEventsTest : public SonorixEngineFixture {
protected:
    static SXDuration beats(double b) { return SXDuration(b, 60); }
    // The listing's lines, in order.
    std::vector<std::string> listing(const SXMusicTrack& track) {
        // Earlier log output is dropped first, so that the lines found below come from this
        // debug() call alone.
        capture.clear();
        track.debug();
        std::vector<std::string> lines;
        for (const auto& line : loggedLines()) {
            const auto at = line.find("MIDI ");
            // Keeps the text from "MIDI " up to the first " (" after it. Without a " (" the count
            // is huge and substr stops at the line's end.
            if (at != std::string::npos) lines.push_back(line.substr(at, line.find(" (", at) - at));
        }
        return lines;
    }
};

TEST_F(SXMusicTrackEventsTest, ListsOneLinePerEvent) {
    auto track = SXMusicTrack::make("");  // a name event without data
    track->add(60, 100, beats(1), beats(0.5), 0);
    // Status 0xC3 is a program change (0xC0) on channel 3, and its first data byte, 5, is the
    // program.
    const MIDIChannelMessage program{0xC3, 5, 0, 0};
    MusicTrackNewMIDIChannelEvent(track->internalMusicTrack(), 0, &program);
    track->addController(7, 99, beats(1.5), 2);
    // 8192 is 64 * 128 + 0, hence data1 0 and data2 64 in the listing.
    track->addPitchBend(8192, beats(1.5), 0);
    const MIDIChannelMessage system{0xF8, 0, 0, 0};
    MusicTrackNewMIDIChannelEvent(track->internalMusicTrack(), 1.75, &system);  // no line
    track->addSysEx({0xF0, 0xF7}, beats(2));
    auto named = SXMusicTrack::make("Ab");
    EXPECT_EQ(listing(*track), (std::vector<std::string>{
                                   "MIDI Meta @ 0.0 - size: 0 - type: 3",
                                   "MIDI Program Change @ 0.0 - program: 5 - channel: 3",
                                   "MIDI Note @: 1.0 - note: 60 - velocity: 100 - duration: 0.5 - channel: 0",
                                   "MIDI Channel Message @ 1.5 - data1: 7 - data2: 99 - status: controllerChange",
                                   "MIDI Channel Message @ 1.5 - data1: 0 - data2: 64 - status: pitchWheel",
                                   "MIDI Event @ 2.0",
                               }));
    // Size counts both bytes of "Ab", while data shows just the first one: 65 is 'A'.
    EXPECT_EQ(listing(*named), (std::vector<std::string>{"MIDI Meta @ 0.0 - size: 2 - type: 3 - data: 65"}));
    EXPECT_EQ(track->programChangeEvents(), (std::vector<MIDIProgramChangeEvent>{{0.0, 3, 5}}));
}

// The records are copies: they outlive changes to the track.
TEST_F(SXMusicTrackEventsTest, EventRecordsAreCopies) {
    auto track = SXMusicTrack::make("x");
    track->add(64, 90, beats(0.25), beats(2), 1);
    auto notes = track->noteData();
    ASSERT_TRUE(notes.has_value());
    ASSERT_EQ(notes->size(), 1u);
    // Clearing takes the name event too, which is why eventData() is empty below but still has a
    // value.
    track->clear();
    const auto* note = (*notes)[0].record<MIDINoteMessage>();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->note, 64);
    EXPECT_EQ(note->duration, 2.0f);
    EXPECT_EQ((*notes)[0].dataSize, sizeof(MIDINoteMessage));
    EXPECT_EQ((*notes)[0].time, 0.25);
    EXPECT_EQ(track->eventData()->size(), 0u);

    auto noNotes = SXMusicTrack::make("y");
    // A track without notes gives an empty list, not an empty optional; that one stands for a
    // missing track.
    EXPECT_EQ(noNotes->noteData(), std::optional<std::vector<AppleMIDIEvent>>(std::vector<AppleMIDIEvent>{}));
    EXPECT_EQ(noNotes->eventData()->size(), 1u);
}

TEST_F(SXMusicTrackEventsTest, WithoutATrackThereIsNothingToList) {
    auto track = SXMusicTrack::make("z");
    track->setInternalMusicTrack(nullptr);
    EXPECT_FALSE(track->eventData().has_value());
    EXPECT_FALSE(track->noteData().has_value());
    EXPECT_TRUE(track->programChangeEvents().empty());
    EXPECT_TRUE(listing(*track).empty());
    EXPECT_TRUE(logged("debug failed - track doesn't exist"));
}

}  // namespace
