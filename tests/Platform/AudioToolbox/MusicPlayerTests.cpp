/*
 * Plays a one-track sequence through a music player and checks which MIDI bytes arrive and at
 * which beat. The fixture registers a receiver for one node, and that receiver stores the bytes
 * together with the player's time into a shared list guarded by a mutex. Most tests move a manual
 * clock in fixed steps, so arrival times can be predicted from the tempo and the play rate. The
 * endpoint test listens through a MIDI destination instead, and the last test hands the clock back
 * to the player's own thread. Tracks are filled first, then the player is started, the clock is
 * run and the list is compared.
 */
#include "CoreMIDI.h"
#include "MIDITestBackend.h"
#include "MusicNodeReceivers.h"
#include "MusicPlayer.h"
#include "MusicSequenceTestSupport.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

using namespace MusicSequenceTestSupport;

namespace {

constexpr AUNode kNode = 17;
// One step is 0.02 beats at 120 beats per minute and 0.01 beats at 60; the tolerances in the tests
// come from this.
constexpr Float64 kStep = 0.01;  // seconds the manual clock moves at a time

// What a node's receiver got, with the player's time (in beats) when it arrived.
struct Arrival {
    std::vector<UInt8> bytes;
    MusicTimeStamp playerTime;
};

class MusicPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(NewMusicSequence(&sequence), noErr);
        ASSERT_EQ(MusicSequenceNewTrack(sequence, &track), noErr);
        ASSERT_EQ(NewMusicPlayer(&player), noErr);
        MusicPlayerSetSequence(player, sequence);
        // Must come before the start: a playing player refuses to change its clock, as the last
        // test checks.
        MusicPlayerSetManualClock(player, true);
        MusicNodeReceivers::set(kNode, [this](const std::vector<UInt8>& bytes) {
            MusicTimeStamp now = 0;
            // Read before the mutex is taken, so the lock is not held during a call into the
            // player.
            MusicPlayerGetTime(player, &now);
            std::lock_guard lock(mutex);
            arrivals.push_back({bytes, now});
        });
        MusicTrackSetDestNode(track, kNode);
    }
    void TearDown() override {
        // The player goes before the sequence it plays, and the receiver, which captures this
        // fixture, is removed before the fixture's members are destroyed.
        DisposeMusicPlayer(player);
        DisposeMusicSequence(sequence);
        MusicNodeReceivers::remove(kNode);
    }

    void run(Float64 seconds) {
        // Counts whole steps. Rounding matters because a quotient that lands just under a whole
        // number would lose a step if truncated: 0.3 seconds must give 30 steps.
        for (long step = std::lround(seconds / kStep); step > 0; --step) MusicPlayerAdvanceManualClock(player, kStep);
    }
    std::vector<Arrival> received() {
        // Returns a copy made under the lock, since the live clock can append from another thread
        // while a test reads.
        std::lock_guard lock(mutex);
        return arrivals;
    }

    MusicSequence sequence = nullptr;
    MusicTrack track = nullptr;
    MusicPlayer player = nullptr;
    std::mutex mutex;
    std::vector<Arrival> arrivals;
};

// Each message arrives in the clock step that passes its beat: after it, and less than a step later.
void expectArrivals(const std::vector<Arrival>& got, const std::vector<std::pair<MusicTimeStamp, std::vector<UInt8>>>& want,
                    MusicTimeStamp stepBeats) {
    // A size mismatch leaves this helper at once, which keeps the indexing below within both
    // lists; the calling test carries on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].bytes, want[i].second);
        EXPECT_GT(got[i].playerTime, want[i].first);
        // The 1e-9 absorbs rounding error from adding up many small steps.
        EXPECT_LE(got[i].playerTime, want[i].first + stepBeats + 1e-9);
    }
}

TEST_F(MusicPlayerTest, EventsReachANodeAtTheirBeatsThroughTheTempoMap) {
    MusicTrack tempo = nullptr;
    MusicSequenceGetTempoTrack(sequence, &tempo);
    MusicTrackNewExtendedTempoEvent(tempo, 2, 60);  // 120 until beat 2, then 60
    // Sounds on channel 1 from beat 0.25 to 0.75, so the note becomes two messages: 0x91 at its
    // start and 0x81 with release velocity 7 at its end.
    addNote(track, 0.25, 60, 0.5f, 100, 1, 7);
    addChannel(track, 1.01, 0xB1, 7, 99);
    addChannel(track, 2.51, 0xC1, 4);
    const auto sysex = rawRecord({0xF0, 0x01, 0xF7});
    MusicTrackNewMIDIRawDataEvent(track, 3.01, reinterpret_cast<const MIDIRawData*>(sysex.data()));

    ASSERT_EQ(MusicPlayerStart(player), noErr);
    Boolean playing = false;
    MusicPlayerIsPlaying(player, &playing);
    EXPECT_TRUE(playing);
    run(1.0);  // two beats at 120
    // At 120 a 0.01 second step covers 0.02 beats. The event at 0.25 lies between the steps to
    // 0.24 and 0.26, so it arrives at 0.26.
    expectArrivals(received(), {{0.25, {0x91, 60, 100}}, {0.75, {0x81, 60, 7}}, {1.01, {0xB1, 7, 99}}}, 0.02);
    run(1.0);  // one beat at 60
    auto all = received();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3].bytes, (std::vector<UInt8>{0xC1, 4}));
    EXPECT_GT(all[3].playerTime, 2.51);
    EXPECT_LE(all[3].playerTime, 2.52);
    // Two steps at 60 move the time from beat 3 to 3.02, past the system-exclusive data at 3.01.
    run(0.02);
    EXPECT_EQ(received().back().bytes, (std::vector<UInt8>{0xF0, 0x01, 0xF7}));
    MusicTimeStamp time = 0;
    MusicPlayerGetTime(player, &time);
    EXPECT_NEAR(time, 3.02, 1e-9);
}

TEST_F(MusicPlayerTest, RateTwoPlaysTwiceAsFastAndLoopsRepeat) {
    addChannel(track, 0.5, 0xB0, 1, 1);
    addChannel(track, 1.5, 0xB0, 2, 2);
    addChannel(track, 2.5, 0xB0, 3, 3);  // beyond the loop: never played
    // The loop takes the first two beats of the track, and 3 counts all the passes, not the
    // repeats after the first.
    const MusicTrackLoopInfo loop{2, 3};
    MusicTrackSetProperty(track, kSequenceTrackProperty_LoopInfo, &loop, sizeof loop);
    ASSERT_EQ(MusicPlayerSetPlayRateScalar(player, 2), noErr);
    // The refused rate leaves 2 in force; the arrival times below depend on that.
    EXPECT_EQ(MusicPlayerSetPlayRateScalar(player, 0), kAudio_ParamError);
    MusicPlayerStart(player);
    // The passes end at beat 6, so the last two beats would reveal a fourth pass or the event at
    // 2.5.
    run(2.0);  // eight beats at 120, twice as fast: three passes of the loop, then nothing
    std::vector<std::pair<MusicTimeStamp, std::vector<UInt8>>> want;
    for (int pass = 0; pass < 3; ++pass) {
        want.push_back({pass * 2 + 0.5, {0xB0, 1, 1}});
        want.push_back({pass * 2 + 1.5, {0xB0, 2, 2}});
    }
    // A step is 0.01 seconds times 2 beats per second times rate 2, which is 0.04 beats.
    expectArrivals(received(), want, 0.04);
}

TEST_F(MusicPlayerTest, StoppingAndJumpingEndTheNotesSounding) {
    addNote(track, 0, 60, 8);
    addNote(track, 1, 62, 8);
    MusicPlayerStart(player);
    // Reaches beat 0.6, so the first note is sounding and the second has not begun.
    run(0.3);
    EXPECT_EQ(received().size(), 1u);
    // The jump itself sends the note-off, with no clock step in between. Beat 0.9 still lies
    // inside the first note, yet that note is not started again.
    MusicPlayerSetTime(player, 0.9);
    ASSERT_EQ(received().size(), 2u);
    EXPECT_EQ(received()[1].bytes, (std::vector<UInt8>{0x80, 60, 0}));
    // From 0.9 to 1.1, past the start of the second note.
    run(0.1);
    MusicPlayerStop(player);
    ASSERT_EQ(received().size(), 4u);
    EXPECT_EQ(received()[2].bytes, (std::vector<UInt8>{0x90, 62, 100}));
    EXPECT_EQ(received()[3].bytes, (std::vector<UInt8>{0x80, 62, 0}));
    // Time given to a stopped player sends nothing more.
    run(1.0);
    EXPECT_EQ(received().size(), 4u);
}

TEST_F(MusicPlayerTest, UnmappedNodesAndDisposedSequencesPlayNothing) {
    addChannel(track, 0.1, 0xB0, 1, 1);
    // No receiver is registered for this node, so the event at 0.1 is passed without a delivery.
    MusicTrackSetDestNode(track, kNode + 1);
    MusicPlayerStart(player);
    run(0.5);
    EXPECT_TRUE(received().empty());
    MusicTrackSetDestNode(track, kNode);
    // Back before the event, with the mapped node restored, so that the disposed sequence is the
    // reason nothing arrives.
    MusicPlayerSetTime(player, 0);
    DisposeMusicSequence(sequence);
    run(0.5);
    EXPECT_TRUE(received().empty());
    // Keeps the old handle to check that it is refused after disposal, because the member is given
    // a new player below for TearDown.
    MusicPlayer gone = player;
    DisposeMusicPlayer(player);
    EXPECT_EQ(MusicPlayerStart(gone), kAudio_ParamError);
    NewMusicSequence(&sequence);
    NewMusicPlayer(&player);
}

TEST_F(MusicPlayerTest, EndpointDestinationsReceiveThroughTheMIDIServices) {
    auto backend = MIDITestBackend::install();
    MIDITestBackend::setDeliversSynchronously(true);
    MIDIClientRef client = 0;
    MIDIClientCreateWithBlock("listener", &client, nullptr);
    std::vector<MIDIPacketData> packets;
    MIDIEndpointRef destination = 0;
    // The block captures the local packet list by reference, so the destination has to be disposed
    // before this test returns.
    MIDIDestinationCreateWithBlock(client, "In", &destination, [&](const MIDIPacketList* list, void*) {
        auto copy = MIDIPacketListBuffer::copyOf(list).packets();
        std::lock_guard lock(mutex);
        packets.insert(packets.end(), copy.begin(), copy.end());
    });
    auto bytesReceived = [&] {
        // Waits before locking, because the destination's block needs the same mutex to store its
        // packets.
        MIDITestBackend::waitUntilDelivered();
        std::lock_guard lock(mutex);
        std::vector<std::vector<UInt8>> out;
        for (const auto& p : packets) out.push_back(p.bytes);
        return out;
    };
    addNote(track, 0.5, 64, 0.25f);
    MusicTrackSetDestMIDIEndpoint(track, destination);
    MusicPlayerStart(player);
    // Stops at beat 0.48, just short of the note at 0.5. The next run ends at 0.52, and the one
    // after it at 0.78, past the note's end at 0.75.
    run(0.24);
    EXPECT_TRUE(bytesReceived().empty());
    run(0.02);
    EXPECT_EQ(bytesReceived(), (std::vector<std::vector<UInt8>>{{0x90, 64, 100}}));
    run(0.13);
    EXPECT_EQ(bytesReceived(), (std::vector<std::vector<UInt8>>{{0x90, 64, 100}, {0x80, 64, 0}}));
    MIDIEndpointDispose(destination);
    MIDIClientDispose(client);
    MIDITestBackend::setDeliversSynchronously(false);
    backend->uninstall();
}

// The player's own clock thread plays while another thread edits the sequence.
TEST_F(MusicPlayerTest, TheLiveClockPlaysOnItsOwnThread) {
    MusicPlayerSetManualClock(player, false);
    addChannel(track, 0.02, 0xB0, 1, 1);
    ASSERT_EQ(MusicPlayerStart(player), noErr);
    EXPECT_EQ(MusicPlayerSetManualClock(player, true), kAudioToolboxErr_InvalidPlayerState);
    // These edits run while the clock plays. Their first beat, 10, is five seconds away at 120, so
    // none should be due before the player is stopped.
    for (int i = 0; i < 50; ++i) addChannel(track, 10 + i, 0xB0, 2, 2);
    EXPECT_TRUE(waitFor([&] { return !received().empty(); })) << "the player's clock played nothing";
    MusicPlayerStop(player);
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].bytes, (std::vector<UInt8>{0xB0, 1, 1}));
}

}  // namespace
