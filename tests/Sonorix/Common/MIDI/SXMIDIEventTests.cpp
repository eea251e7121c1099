/*
 * Checks how raw MIDI bytes become events, from byte vectors, packets, Bluetooth data and file
 * chunk events, and how an event's bytes are cut into pieces. Most tests run a table of input
 * bytes against expected bytes. An unfinished SysEx is held in one of two places: the shared
 * SXMIDI hub, which affects events made from bytes or from a single packet, or a gatherer owned by
 * the caller, which the packet iterator fills. The hub is one object for the whole process, so the
 * fixture stops its gathering before and after each test.
 */
#include "MIDIPacketList.h"
#include "OSLog.h"
#include "SXMIDI.h"
#include "SXMIDIEvent.h"
#include "SXMIDIPacketEventIterator.h"
#include "SXMIDISysExGatherer.h"

#include <gtest/gtest.h>

namespace {
using Bytes = std::vector<uint8_t>;

// The events of each packet of a list, read as one source's input is read.
std::vector<SXMIDIEvent> gatheredEvents(const std::vector<MIDIPacketData>& packets, SXMIDISysExGatherer& gatherer) {
    MIDIPacketListBuffer buffer(packets);
    std::vector<SXMIDIEvent> events;
    // The gatherer belongs to the caller, so a SysEx left open by one packet can be finished by
    // the next packet, or by a later call with the same gatherer.
    forEachMIDIPacket(buffer.list(), [&](const MIDIPacket& packet) {
        auto some = SXMIDIPacketEventIterator(packet, gatherer).all();
        events.insert(events.end(), some.begin(), some.end());
    });
    return events;
}

// Keeps events without bytes as empty vectors, so the expected lists can tell an empty event from
// no event.
std::vector<Bytes> eventBytes(const std::vector<SXMIDIEvent>& events) {
    std::vector<Bytes> result;
    for (const auto& e : events) result.push_back(e.bytes());
    return result;
}

SXMIDIEvent fromOnePacket(const Bytes& bytes, MIDITimeStamp time = 77) {
    MIDIPacketListBuffer buffer({{time, bytes}});
    return SXMIDIEvent(buffer.list()->packet[0]);
}

// A hub left gathering would empty the events of the next test, so it is stopped on both sides of
// each one.
class SXMIDIEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        SXMIDI::shared()->stopReceivingSysEx();
        capture.clear();
    }
    void TearDown() override { SXMIDI::shared()->stopReceivingSysEx(); }
    OSLogCapture capture;
};
}  // namespace

TEST_F(SXMIDIEventTest, FromBytes) {
    struct Case {
        Bytes in;
        Bytes out;
    };
    // The first byte decides. After a channel status each byte is masked with 0x7F: 0xE4 becomes
    // 0x64, and in the six-byte case the second status 0x80 becomes 0x00. An undefined status
    // (0xF4), a leading data byte (0x45) or no bytes give an empty event.
    const Case cases[] = {
        {{0x93, 0x3C, 0x7F}, {0x93, 0x3C, 0x7F}},
        {{0x90, 0x3C, 0xE4}, {0x90, 0x3C, 0x64}},                                  // data bytes masked
        {{0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00}, {0x90, 0x3C, 0x64, 0x00, 0x3C, 0x00}},  // not cut to the kind
        {{0xF0, 0x7E, 0x80, 0xF7}, {0xF0, 0x7E, 0x80, 0xF7}},                      // system: unchanged
        {{0xF8}, {0xF8}},
        {{0xFF, 0x2F, 0x00}, {0xFF, 0x2F, 0x00}},
        {{0xF4, 0x01}, {}},
        {{0x45}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SXMIDIEvent(c.in, 9).bytes(), c.out);
    EXPECT_EQ(SXMIDIEvent({0x90, 0x3C, 0x64}, 9).offset(), 9u);
    EXPECT_TRUE(capture.entries().empty());
    // A first byte that equals a known meta type, here 0x2F, also gives an empty event but leaves
    // one log entry.
    EXPECT_TRUE(SXMIDIEvent({0x2F}, 0).bytes().empty());
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].text.find("is meta event End of Track"), std::string::npos);
    EXPECT_EQ(entries[0].category, "midi");
}

TEST_F(SXMIDIEventTest, DerivedValues) {
    SXMIDIEvent note({0x93, 0x3C, 0x7F}, 0);
    EXPECT_EQ(note.status()->type(), SXMIDIStatusType::noteOn);
    EXPECT_EQ(note.channel(), 3);
    EXPECT_EQ(note.noteNumber(), 60);
    EXPECT_FALSE(note.pitchbendAmount());
    EXPECT_FALSE(note.command());
    EXPECT_EQ(note.description(), "Note On channel 3 - [147, 60, 127]");
    EXPECT_EQ(note.length(), 3);

    // Seven bits per byte, the low ones first: 0x40 * 128 + 0 = 8192, the centre, and 127 * 128 +
    // 127 = 16383, the top. With the high byte missing there is no amount.
    EXPECT_EQ(SXMIDIEvent({0xE0, 0x00, 0x40}, 0).pitchbendAmount(), 8192);
    EXPECT_EQ(SXMIDIEvent({0xE0, 0x7F, 0x7F}, 0).pitchbendAmount(), 16383);
    EXPECT_FALSE(SXMIDIEvent({0xE0, 0x00}, 0).pitchbendAmount());
    EXPECT_FALSE(SXMIDIEvent({0xA0, 0x3C, 0x40}, 0).noteNumber());
    EXPECT_FALSE(SXMIDIEvent({0x90}, 0).noteNumber());

    SXMIDIEvent clock({0xF8}, 0);
    EXPECT_EQ(clock.command(), SXMIDISystemCommand::clock);
    EXPECT_FALSE(clock.status());
    EXPECT_FALSE(clock.channel());
    EXPECT_EQ(clock.description(), "Timing Clock - [248]");

    SXMIDIEvent meta({0xFF, 0x2F, 0x00}, 0);
    EXPECT_FALSE(meta.command());
    EXPECT_EQ(meta.description(), "End of Track 0 bytes long  - [255, 47, 0]");
    EXPECT_EQ(SXMIDIEvent().description(), "Unhandled event []");
}

TEST_F(SXMIDIEventTest, Builders) {
    // Data values get the seven-bit mask: 200 & 0x7F = 72 = 0x48. The status is the kind plus the
    // channel, 0xB0 + 15 = 0xBF, so channels run from 0 to 15.
    EXPECT_EQ(SXMIDIEvent::noteOn(60, 200, 1).bytes(), (Bytes{0x91, 0x3C, 0x48}));
    EXPECT_EQ(SXMIDIEvent::noteOff(60, 0, 2).bytes(), (Bytes{0x82, 0x3C, 0x00}));
    EXPECT_EQ(SXMIDIEvent::programChange(7, 5).bytes(), (Bytes{0xC5, 0x07}));
    EXPECT_EQ(SXMIDIEvent::controllerChange(64, 127, 15).bytes(), (Bytes{0xBF, 0x40, 0x7F}));
    EXPECT_EQ(SXMIDIEvent::noteOn(60, 100, 16).bytes(), (Bytes{0xA0, 0x3C, 0x64}));  // channel added, not masked
    EXPECT_EQ(SXMIDIEvent::noteOn(60, 100, 0).offset(), 0u);
}

TEST_F(SXMIDIEventTest, WhileTheHubGathersSysExBytesAreCutAfterTheEnd) {
    auto hub = SXMIDI::shared();
    hub->startReceivingSysEx({0xF0});
    // While the hub gathers, new bytes are taken as part of a SysEx: they are kept up to and
    // including 0xF7, and without an 0xF7 nothing is kept. The builders follow the same rule, so a
    // note on comes out empty.
    EXPECT_EQ(SXMIDIEvent({0x01, 0x02, 0xF7, 0x90}, 0).bytes(), (Bytes{0x01, 0x02, 0xF7}));
    EXPECT_TRUE(SXMIDIEvent({0x01, 0x02}, 0).bytes().empty());
    EXPECT_TRUE(SXMIDIEvent::noteOn(60, 100, 0).bytes().empty());
    hub->stopReceivingSysEx();
    // Stopping keeps what was gathered, and the events made meanwhile have added nothing to it.
    EXPECT_EQ(hub->incomingSysEx(), Bytes{0xF0});
    EXPECT_FALSE(SXMIDIEvent::noteOn(60, 100, 0).bytes().empty());
}

TEST_F(SXMIDIEventTest, FromOnePacketByMessageType) {
    struct Case {
        Bytes packet;
        Bytes event;
    };
    // The status byte fixes how many bytes are taken, so 0xF3 takes one data byte and 0x99 is
    // left. Where no message can be read the event has no bytes but still carries the packet's
    // time.
    const Case cases[] = {
        {{0x90, 0x3C, 0x64}, {0x90, 0x3C, 0x64}},
        {{0x90, 0x3C, 0xE4}, {0x90, 0x3C, 0xE4}},  // unmasked
        {{0xC5, 0x07}, {0xC5, 0x07}},              // nothing read past the packet's length
        {{0xF1, 0x25}, {0xF1, 0x25}},
        {{0xF3, 0x01, 0x99}, {0xF3, 0x01}},
        {{0xF2, 0x01, 0x02}, {0xF2, 0x01, 0x02}},
        {{0xF6}, {0xF6}},
        {{0xF8, 0xF8}, {0xF8}},
        {{0xFF}, {0xFF}},
        {{0xF7}, {}},
        {{0xF4}, {}},
        {{0xFD}, {}},
        {{}, {}},
        {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
    };
    for (const auto& c : cases) {
        auto event = fromOnePacket(c.packet);
        EXPECT_EQ(event.bytes(), c.event) << ::testing::PrintToString(c.packet);
        EXPECT_EQ(event.offset(), 77u);
        EXPECT_FALSE(SXMIDI::shared()->isReceivingSysEx());
    }
}

TEST_F(SXMIDIEventTest, APacketStartingASysExLeavesTheHubGathering) {
    auto hub = SXMIDI::shared();
    EXPECT_TRUE(fromOnePacket({0xF0, 0x7E, 0x7F}).bytes().empty());
    EXPECT_TRUE(hub->isReceivingSysEx());
    EXPECT_EQ(hub->incomingSysEx(), (Bytes{0xF0, 0x7E, 0x7F}));
    // A new status byte interrupts it: the SysEx is dropped.
    fromOnePacket({0xF0, 0x01, 0x90, 0x3C});
    EXPECT_FALSE(hub->isReceivingSysEx());
}

TEST_F(SXMIDIEventTest, PacketListsGiveOneEventPerPacket) {
    std::vector<Bytes> long_(1, Bytes(300, 0x11));
    long_[0][0] = 0xF0;
    long_[0].back() = 0xF7;
    // The long packet is in the middle, so the third event also shows that the step to the next
    // packet goes by the real length.
    MIDIPacketListBuffer buffer({{1, {0x90, 0x3C, 0x64}}, {2, long_[0]}, {3, {0xC1, 0x05}}});
    auto events = SXMIDIEvent::midiEventsFrom(buffer.list());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].bytes(), (Bytes{0x90, 0x3C, 0x64}));
    EXPECT_EQ(events[1].bytes(), long_[0]);  // a packet longer than 256 bytes is read whole
    EXPECT_EQ(events[2].bytes(), (Bytes{0xC1, 0x05}));
    EXPECT_EQ(events[2].offset(), 3u);
    MIDIPacketListBuffer longer({{0, Bytes(600, 0x01)}});
    EXPECT_EQ(SXMIDIEvent::packetBytes(longer.list()->packet[0]).size(), 600u);
}

TEST_F(SXMIDIEventTest, EventsOfPacketsAsAnInputReadsThem) {
    struct Case {
        const char* name;
        std::vector<MIDIPacketData> packets;
        std::vector<Bytes> events;
    };
    // In the expected lists {{}} is one event without bytes and {} is no event. A packet that
    // leaves a SysEx open gives an empty event, packets in the middle give none, and the one with
    // 0xF7 gives the whole message. A real-time byte inside comes out first and is taken out of
    // the SysEx. A channel message is not joined across packets: 0x80 0x3C and then 0x00 give
    // nothing.
    const Case cases[] = {
        {"two messages", {{5, {0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00}}}, {{0x90, 0x3C, 0x64}, {0x80, 0x3C, 0x00}}},
        {"running status is not supported", {{5, {0x90, 0x3C, 0x64, 0x3E, 0x64}}}, {{0x90, 0x3C, 0x64}}},
        {"velocity 0", {{5, {0x90, 0x3C, 0x00}}}, {{0x90, 0x3C, 0x00}}},
        {"program change", {{5, {0xC5, 0x07, 0xD1, 0x40}}}, {{0xC5, 0x07}, {0xD1, 0x40}}},
        {"clock after a note", {{5, {0x90, 0x3C, 0x64, 0xF8}}}, {{0x90, 0x3C, 0x64}, {0xF8}}},
        {"system common", {{5, {0xF1, 0x10, 0xF2, 0x01, 0x02, 0xF3, 0x04, 0xF6}}},
         {{0xF1, 0x10}, {0xF2, 0x01, 0x02}, {0xF3, 0x04}, {0xF6}}},
        {"undefined bytes end the packet", {{5, {0xF4, 0x90, 0x3C, 0x64}}}, {}},
        {"a cut-off message is dropped", {{5, {0x90, 0x3C, 0x64, 0x80, 0x3C}}, {6, {0x00}}}, {{0x90, 0x3C, 0x64}}},
        {"SysEx in one packet", {{5, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}}, {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}},
        {"SysEx over two packets", {{5, {0xF0, 0x01, 0x02}}, {6, {0x03, 0xF7}}},
         {{}, {0xF0, 0x01, 0x02, 0x03, 0xF7}}},
        {"SysEx over three packets", {{5, {0xF0, 0x01}}, {6, {0x02}}, {7, {0x03, 0xF7}}},
         {{}, {0xF0, 0x01, 0x02, 0x03, 0xF7}}},
        {"messages after a SysEx in its packet", {{5, {0xF0, 0x01, 0xF7, 0x90, 0x3C, 0x64}}},
         {{0xF0, 0x01, 0xF7}, {0x90, 0x3C, 0x64}}},
        {"after the end of a split SysEx", {{5, {0xF0, 0x01}}, {6, {0x02, 0x03, 0xF7, 0xB0, 0x07, 0x10}}},
         {{}, {0xF0, 0x01, 0x02, 0x03, 0xF7}, {0xB0, 0x07, 0x10}}},
        {"a real-time byte inside a SysEx", {{5, {0xF0, 0x01, 0xF8, 0x02, 0xF7}}}, {{0xF8}, {0xF0, 0x01, 0x02, 0xF7}}},
        {"a status byte interrupts a SysEx", {{5, {0xF0, 0x01}}, {6, {0x90, 0x3C, 0x64}}}, {{}, {0x90, 0x3C, 0x64}}},
        {"a lone SysEx end", {{5, {0xF7}}}, {{}}},
    };
    for (const auto& c : cases) {
        SXMIDISysExGatherer gatherer;
        EXPECT_EQ(eventBytes(gatheredEvents(c.packets, gatherer)), c.events) << c.name;
    }
}

TEST_F(SXMIDIEventTest, OffsetsOfEventsFromPackets) {
    SXMIDISysExGatherer gatherer;
    auto events = gatheredEvents({{5, {0x90, 0x3C, 0x64, 0xF8}}, {6, {0xF0, 0x01}}, {9, {0xF7}}}, gatherer);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].offset(), 5u);  // channel messages carry the packet's time stamp, to be played at their time
    EXPECT_EQ(events[1].offset(), 5u);  // and so do one-byte system messages
    EXPECT_EQ(events[3].offset(), 9u);  // SysEx: the time stamp of the packet that ends it
}

TEST_F(SXMIDIEventTest, AnUnterminatedSysExIsBoundedAndSilencesNothingElse) {
    SXMIDISysExGatherer stuck, other;
    gatheredEvents({{1, {0xF0, 0x01, 0x02}}}, stuck);
    EXPECT_TRUE(stuck.isReceiving());
    // Another source is unaffected, and so are bytes made anywhere else.
    EXPECT_EQ(eventBytes(gatheredEvents({{2, {0x90, 0x3C, 0x64}}}, other)), (std::vector<Bytes>{{0x90, 0x3C, 0x64}}));
    EXPECT_EQ(SXMIDIEvent::noteOn(60, 100, 0).bytes(), (Bytes{0x90, 0x3C, 0x64}));
    // Data past the cap drops the message; what follows is read normally again.
    Bytes flood(SXMIDISysExGatherer::maximumSize, 0x05);
    // Three bytes are already held, so maximumSize more go past the cap. The drop gives no event
    // and ends the gathering.
    EXPECT_TRUE(gatheredEvents({{3, flood}}, stuck).empty());
    EXPECT_FALSE(stuck.isReceiving());
    // With nothing open, the late 0xF7 counts as a lone end and gives an empty event; the note off
    // after it is read as usual.
    EXPECT_EQ(eventBytes(gatheredEvents({{4, {0xF7, 0x80, 0x3C, 0x00}}}, stuck)),
              (std::vector<Bytes>{{}, {0x80, 0x3C, 0x00}}));
}

TEST_F(SXMIDIEventTest, FromBluetoothData) {
    struct Case {
        Bytes in;
        std::vector<Bytes> out;
    };
    // Two bytes with the high bit set come first, a header and a time stamp, and another time
    // stamp (0x81) stands before the next message. In the second case the data after it has no
    // status, so 0x90 is used again. A second byte without the high bit, or a message cut short,
    // gives no event.
    const Case cases[] = {
        {{0x80, 0x80, 0x90, 0x3C, 0x64, 0x81, 0x80, 0x3C, 0x00}, {{0x90, 0x3C, 0x64}, {0x80, 0x3C, 0x00}}},
        {{0x80, 0x80, 0x90, 0x3C, 0x64, 0x81, 0x3E, 0x64}, {{0x90, 0x3C, 0x64}, {0x90, 0x3E, 0x64}}},
        {{0x80, 0x00, 0x90, 0x3C, 0x64}, {}},
        {{0x80, 0x80, 0x90, 0x3C}, {}},
        {{0x80, 0x80}, {}},
        {{0x80, 0x80, 0xF0, 0x01, 0x02, 0xF7}, {{0xF0, 0x01, 0x02, 0xF7}}},
    };
    for (const auto& c : cases) {
        auto events = SXMIDIEvent::generateFrom(c.in);
        EXPECT_EQ(eventBytes(events), c.out) << ::testing::PrintToString(c.in);
        for (const auto& e : events) EXPECT_EQ(e.offset(), 0u);
    }
}

TEST_F(SXMIDIEventTest, FromFileChunkEvents) {
    SXMIDIFileChunkEvent running;
    running.data = {0x60, 0x3E, 0x40};
    running.runningStatus = 0x90;
    running.timeDivision = 96;
    running.timeOffset = 96;
    // The delta time 0x60 is cut off and the running status put in front. The position is (96 +
    // 96) / 96 = 2 beats: the time before the event plus its own delta, over the ticks per beat.
    auto event = SXMIDIEvent::make(running);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->bytes(), (Bytes{0x90, 0x3E, 0x40}));
    EXPECT_DOUBLE_EQ(*event->positionInBeats(), 2.0);
    running.timeFormat = MIDITimeFormat::framesPerSecond;
    // Frame-based time has no beats, so the event is made but has no position.
    EXPECT_FALSE(SXMIDIEvent::make(running)->positionInBeats());

    SXMIDIFileChunkEvent meta;
    meta.data = {0x00, 0xFF, 0x2F, 0x00};
    // Meta events give no SXMIDIEvent, and neither does a delta time with nothing after it.
    EXPECT_FALSE(SXMIDIEvent::make(meta));
    SXMIDIFileChunkEvent empty;
    empty.data = {0x00};
    EXPECT_FALSE(SXMIDIEvent::make(empty));
}

TEST_F(SXMIDIEventTest, InternalPackets) {
    struct Case {
        std::size_t length;
        std::vector<std::size_t> pieces;
    };
    // Pieces hold up to 256 bytes and there are length / 256 + 1 of them, so a multiple of 256,
    // zero included, ends with an empty piece: 512 gives 256, 256, 0.
    const Case cases[] = {{0, {0}}, {44, {44}}, {256, {256, 0}}, {300, {256, 44}}, {512, {256, 256, 0}}};
    for (const auto& c : cases) {
        SXMIDIEvent event;
        event.setData(Bytes(c.length, 0x01));
        std::vector<std::size_t> sizes;
        for (const auto& piece : event.internalPackets()) sizes.push_back(piece.size());
        EXPECT_EQ(sizes, c.pieces) << c.length;
    }
}
