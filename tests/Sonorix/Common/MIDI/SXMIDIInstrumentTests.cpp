/*
 * Sends raw MIDI bytes to an instrument's own destination, or to a hub the instrument listens on,
 * and compares the handler calls that follow with expected lines of text. The fixture installs a
 * test backend that delivers synchronously, so a test can read the recorded calls right after
 * sending. A recording subclass of the instrument turns its handler calls into text, with the
 * channel, port and time offset where the handler receives them. One test calls the note handlers
 * directly instead and follows the list of active notes, where order and duplicates count.
 */
#include "MIDITestBackend.h"
#include "SXMIDI.h"
#include "SXMIDIInstrument.h"
#include "SXManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// The leading space is part of the result, so a call without a port adds nothing to its line,
// while ID 2000000 adds " port 2000000".
std::string portSuffix(std::optional<MIDIUniqueID> id) { return id ? " port " + std::to_string(*id) : ""; }

// Records every handler call as one line; `start` also runs the base, whose tuning-table play lands in
// the frequency form recorded here.
class RecordingInstrument : public SXMIDIInstrument {
public:
    using SXMIDIInstrument::SXMIDIInstrument;
    using SXMIDIInstrument::receivedMIDIAftertouch;
    // Holds the lines in the order the handlers ran. There is no lock, so the handlers must have
    // finished before a test reads it.
    Lines calls;

    // Adds its own line before running the base, so the play line comes second: note 69 at
    // velocity 1 on channel 15 gives "start 69 1 ch15 @0" and then "play 69 1 440Hz ch15".
    void start(uint8_t n, uint8_t v, uint8_t c, MIDITimeStamp o) override {
        add("start " + std::to_string(n) + " " + std::to_string(v) + " ch" + std::to_string(c) + " @" +
            std::to_string(o));
        SXMIDIInstrument::start(n, v, c, o);
    }
    // Does not run the base, so the changes to the active notes that the tests see on a note off
    // cannot come from the base's stop.
    void stop(uint8_t n, uint8_t c, MIDITimeStamp o) override {
        add("stop " + std::to_string(n) + " ch" + std::to_string(c) + " @" + std::to_string(o));
    }
    // Rounds to whole hertz so that the text does not depend on decimals: note 60, about 261.63
    // Hz, is written as 262Hz.
    void play(uint8_t n, uint8_t v, double frequency, uint8_t c) override {
        add("play " + std::to_string(n) + " " + std::to_string(v) + " " + std::to_string(std::lround(frequency)) +
            "Hz ch" + std::to_string(c));
    }
    // The port part tells the two routes apart: calls from the instrument's own destination carry
    // no port, calls through a hub carry the ID of the input.
    void receivedMIDIController(uint8_t n, uint8_t v, uint8_t c, std::optional<MIDIUniqueID> p,
                                MIDITimeStamp o) override {
        add("controller " + std::to_string(n) + " " + std::to_string(v) + " ch" + std::to_string(c) + portSuffix(p) +
            " @" + std::to_string(o));
    }
    void receivedMIDIAftertouch(uint8_t n, uint8_t v, uint8_t c, std::optional<MIDIUniqueID> p,
                                MIDITimeStamp o) override {
        add("polyAftertouch " + std::to_string(n) + " " + std::to_string(v) + " ch" + std::to_string(c) + portSuffix(p) +
            " @" + std::to_string(o));
    }
    // This overload has no note number. It writes a different word from the polyphonic one, so a
    // line shows which of the two was called.
    void receivedMIDIAftertouch(uint8_t v, uint8_t c, std::optional<MIDIUniqueID> p, MIDITimeStamp o) override {
        add("aftertouch " + std::to_string(v) + " ch" + std::to_string(c) + portSuffix(p) + " @" + std::to_string(o));
    }
    // The value is the joined 14-bit number, 0 to 16383 with 8192 in the middle, not the two data
    // bytes.
    void receivedMIDIPitchWheel(uint16_t v, uint8_t c, std::optional<MIDIUniqueID> p, MIDITimeStamp o) override {
        add("pitchWheel " + std::to_string(v) + " ch" + std::to_string(c) + portSuffix(p) + " @" + std::to_string(o));
    }
    void receivedMIDIProgramChange(uint8_t v, uint8_t c, MIDITimeStamp o) override {
        add("program " + std::to_string(v) + " ch" + std::to_string(c) + " @" + std::to_string(o));
    }

private:
    void add(std::string line) { calls.push_back(std::move(line)); }
};

// The delivery mode is a static setting rather than part of one backend object, so TearDown has to
// switch it back or later suites in the same process would inherit it.
class SXMIDIInstrumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        MIDITestBackend::setDeliversSynchronously(true);
        backend = MIDITestBackend::install();
    }
    void TearDown() override {
        backend->uninstall();
        MIDITestBackend::setDeliversSynchronously(false);
    }
    std::shared_ptr<MIDITestBackend> backend;
};

// The status is not looked at: a read that fails and leaves the string alone gives an empty
// string, which then fails the name comparison.
std::string stringProperty(MIDIObjectRef object, const std::string& property) {
    std::string value;
    MIDIObjectGetStringProperty(object, property, &value);
    return value;
}

// Starts at -1 so that a read which leaves the value alone cannot pass for the 0 or 1 of a flag.
int32_t integerProperty(MIDIObjectRef object, const std::string& property) {
    int32_t value = -1;
    MIDIObjectGetIntegerProperty(object, property, &value);
    return value;
}
}  // namespace

TEST_F(SXMIDIInstrumentTest, OwnsAPrivateDestinationNamedAfterIt) {
    struct Case {
        std::optional<std::string> inputName;
        std::string name;
    };
    // Kept outside the loop because the two instruments live in separate passes and their IDs are
    // compared afterwards.
    std::vector<MIDIUniqueID> ids;
    // Without an input name the destination takes the instrument's default name; with one, both
    // the node and the destination take that name.
    for (const Case& c : {Case{std::nullopt, "Sonorix MIDI Instrument"}, Case{"Subhowl 1", "Subhowl 1"}}) {
        SCOPED_TRACE(c.name);
        auto instrument = SXMIDIInstrument::make(c.inputName);
        ASSERT_NE(instrument->midiIn(), 0u);
        EXPECT_EQ(instrument->name(), c.name);
        EXPECT_EQ(stringProperty(instrument->midiIn(), kMIDIPropertyName), c.name);
        EXPECT_EQ(integerProperty(instrument->midiIn(), kMIDIPropertyPrivate), 1);
        ids.push_back(integerProperty(instrument->midiIn(), kMIDIPropertyUniqueID));

        // Other clients neither list it nor get a published port for it.
        for (ItemCount i = 0; i < MIDIGetNumberOfDestinations(); ++i)
            EXPECT_NE(MIDIGetDestination(i), instrument->midiIn());
        // The backend may leave the endpoint out of this list altogether; the flag is checked if
        // it is there.
        for (const auto& endpoint : backend->virtualEndpoints()) {
            if (endpoint.ref == instrument->midiIn()) {
                EXPECT_TRUE(endpoint.isPrivate);
            }
        }

        // The destination took its name when it was made, so renaming the node later leaves the
        // endpoint's name as it was.
        instrument->setName("Renamed");
        EXPECT_EQ(stringProperty(instrument->midiIn(), kMIDIPropertyName), c.name);
    }
    // The server gives every destination a unique ID of its own.
    EXPECT_NE(ids[0], 0);
    EXPECT_NE(ids[0], ids[1]);
}

TEST_F(SXMIDIInstrumentTest, DestinationTurnsMessagesIntoHandlerCalls) {
    struct Case {
        Bytes bytes;
        Lines calls;
    };
    // Data bytes are joined low seven bits first, so 0xE5 0x00 0x40 gives 0x40 * 128 = 8192 on
    // channel 5. A note on with velocity 0, as in 0x93 0x3C 0x00, comes out as a stop.
    const std::vector<Case> cases = {
        {{0x90, 0x3C, 0x64}, {"start 60 100 ch0 @0", "play 60 100 262Hz ch0"}},
        {{0x93, 0x3C, 0x00}, {"stop 60 ch3 @0"}},
        {{0x80, 0x3C, 0x40}, {"stop 60 ch0 @0"}},
        {{0x9F, 0x45, 0x01}, {"start 69 1 ch15 @0", "play 69 1 440Hz ch15"}},
        {{0xE5, 0x00, 0x40}, {"pitchWheel 8192 ch5 @0"}},
        {{0xE0, 0x7F, 0x7F}, {"pitchWheel 16383 ch0 @0"}},
        {{0xC2, 0x05}, {"program 5 ch2 @0"}},
        {{0xD1, 0x30}, {"aftertouch 48 ch1 @0"}},
        {{0xA4, 0x3C, 0x22}, {"polyAftertouch 60 34 ch4 @0"}},
        {{0xB7, 0x07, 0x64}, {"controller 7 100 ch7 @0"}},
        {{0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00}, {"start 60 100 ch0 @0", "play 60 100 262Hz ch0", "stop 60 ch0 @0"}},
        // System and real-time bytes reach no handler; a message cut off by the packet's end is dropped.
        {{0xF8}, {}},
        {{0xFA}, {}},
        {{0xF2, 0x01, 0x02}, {}},
        {{0xF0, 0x7D, 0x01, 0xF7}, {}},
        {{0x90, 0x3C}, {}},
        {{0xE0}, {}},
    };
    // One instrument takes all the cases in turn, so the recorded lines are cleared before each.
    // The packets are stamped 7, yet the handlers on this route get offset 0.
    auto instrument = SXMIDIInstrument::make<RecordingInstrument>();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        instrument->calls.clear();
        ASSERT_EQ(backend->sendTo(instrument->midiIn(), {{7, c.bytes}}), noErr);
        EXPECT_EQ(instrument->calls, c.calls);
    }
    // Some notes above were started and never stopped, so an empty list shows that this route
    // calls start and stop without entering notes as active.
    EXPECT_TRUE(instrument->mpeActiveNotes().empty());
}

TEST_F(SXMIDIInstrumentTest, PacketListsArriveInOrderAndSysExIsGatheredPerDestination) {
    auto first = SXMIDIInstrument::make<RecordingInstrument>("First");
    auto second = SXMIDIInstrument::make<RecordingInstrument>("Second");
    backend->sendTo(first->midiIn(), {{1, {0xB0, 0x01, 0x02}}, {2, {0xC0, 0x03}}, {3, {0xD0, 0x04}}});
    EXPECT_EQ(first->calls, (Lines{"controller 1 2 ch0 @0", "program 3 ch0 @0", "aftertouch 4 ch0 @0"}));

    // An unterminated SysEx on one destination does not hold up the other.
    first->calls.clear();
    // The message stays open at the end of the packet, so the destination has to remember across
    // calls that it is inside a SysEx.
    backend->sendTo(first->midiIn(), {{1, {0xF0, 0x7D, 0x01}}});
    backend->sendTo(second->midiIn(), {{2, {0xB1, 0x05, 0x06}}});
    EXPECT_EQ(second->calls, (Lines{"controller 5 6 ch1 @0"}));
    EXPECT_TRUE(first->calls.empty());
    // Its own destination goes on with the message, reaching no handler, then reads what follows it.
    backend->sendTo(first->midiIn(), {{3, {0x02, 0xF7, 0xB2, 0x07, 0x08}}});
    // 0x02 is taken as SysEx data and 0xF7 ends the message, so 0xB2 0x07 0x08 is read afresh as
    // controller 7, value 8, channel 2.
    EXPECT_EQ(first->calls, (Lines{"controller 7 8 ch2 @0"}));
}

TEST_F(SXMIDIInstrumentTest, EnablingAgainAddsADestinationThatAlsoReachesTheNode) {
    auto instrument = SXMIDIInstrument::make<RecordingInstrument>("Twice");
    // Saved first, because midiIn() returns the newer destination once enableMIDI has run again.
    MIDIEndpointRef firstDestination = instrument->midiIn();
    instrument->enableMIDI(SXManager::midi()->client(), "Twice again");
    ASSERT_NE(instrument->midiIn(), firstDestination);
    EXPECT_EQ(stringProperty(instrument->midiIn(), kMIDIPropertyName), "Twice again");
    backend->sendTo(firstDestination, {{1, {0x80, 0x01, 0x00}}});
    backend->sendTo(instrument->midiIn(), {{1, {0x80, 0x02, 0x00}}});
    EXPECT_EQ(instrument->calls, (Lines{"stop 1 ch0 @0", "stop 2 ch0 @0"}));
}

TEST_F(SXMIDIInstrumentTest, NoteHandlersKeepTheActiveNotes) {
    using Notes = std::vector<SXMIDIInstrument::MPENote>;
    auto instrument = SXMIDIInstrument::make<RecordingInstrument>();
    // Velocity 0 is passed on as a stop, but the note is still entered in the active list. The
    // offset 9 does not reach the handler, which sees 0.
    instrument->receivedMIDINoteOn(60, 0, 1, 9);
    EXPECT_EQ(instrument->calls, (Lines{"stop 60 ch1 @0"}));
    EXPECT_EQ(instrument->mpeActiveNotes(), (Notes{{60, 1}}));

    instrument->calls.clear();
    instrument->receivedMIDINoteOn(60, 90, 1, 9);
    instrument->receivedMIDINoteOn(62, 90, 1, 9);
    instrument->receivedMIDINoteOn(60, 90, 2, 9);
    instrument->receivedMIDINoteOn(64, 90, 1, 9);
    // Only the first line is compared, since play lines from the base sit between the start lines.
    EXPECT_EQ(instrument->calls[0], "start 60 90 ch1 @0");
    // Notes are appended in order of arrival without merging. The first {60, 1} is left from the
    // velocity 0 call above, the second is new.
    EXPECT_EQ(instrument->mpeActiveNotes(), (Notes{{60, 1}, {60, 1}, {62, 1}, {60, 2}, {64, 1}}));

    instrument->calls.clear();
    // Takes out both {60, 1} entries at once and leaves {60, 2}, because note and channel must
    // both match. The stop handler is still called just once.
    instrument->receivedMIDINoteOff(60, 40, 1, 77, 9);
    EXPECT_EQ(instrument->calls, (Lines{"stop 60 ch1 @0"}));
    EXPECT_EQ(instrument->mpeActiveNotes(), (Notes{{62, 1}, {60, 2}, {64, 1}}));
}

TEST_F(SXMIDIInstrumentTest, AsAHubListenerItAnswersOnlyTheMatchingCalls) {
    auto hub = SXMIDI::make();
    // The number is the ID of the virtual input and comes back as the port in the lines below.
    hub->createVirtualInputPort(2000000);
    auto instrument = SXMIDIInstrument::make<RecordingInstrument>();
    hub->addListener(instrument);
    // Seven messages share one packet stamped 5, so the expected list also shows that they are
    // split correctly and kept in order.
    backend->sendTo(hub->virtualInput(), {{5,
                                           {0x91, 0x3C, 0x64,    // note on: the listener's default
                                            0xC1, 0x04,          // program change: the listener's default
                                            0x81, 0x3C, 0x00,    // note off
                                            0xB1, 0x0A, 0x40,    // controller
                                            0xA1, 0x3C, 0x10,    // polyphonic aftertouch
                                            0xD1, 0x20,          // channel aftertouch
                                            0xE1, 0x00, 0x20}}});  // pitch wheel
    // The stop line has no port and offset 0, while the others carry port 2000000 and the packet's
    // 5. The pitch wheel value is 0x20 * 128 = 4096.
    EXPECT_EQ(instrument->calls, (Lines{"stop 60 ch1 @0", "controller 10 64 ch1 port 2000000 @5",
                                        "polyAftertouch 60 16 ch1 port 2000000 @5",
                                        "aftertouch 32 ch1 port 2000000 @5", "pitchWheel 4096 ch1 port 2000000 @5"}));
    // The note on went to the listener's default, so nothing was entered as active.
    EXPECT_TRUE(instrument->mpeActiveNotes().empty());
    hub->destroyVirtualPorts();
}
