/*
 * Runs a MIDI hub against a test backend and checks both directions. Incoming packets pass from a
 * backend source or the virtual input through the hub's transformers to its listeners, which write
 * each call as a line into the shared log. Outgoing messages are read back from the backend's
 * destinations or from the virtual output. Delivery is synchronous here, so a test can read the
 * log straight after injecting. The log and the captured system log keep growing, so tests clear
 * them before a step whose exact lines they compare.
 */
#include "MIDIServer.h"
#include "MIDITestBackend.h"
#include "OSLog.h"
#include "SXMIDI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {
using Bytes = std::vector<uint8_t>;

std::string portOrNil(std::optional<MIDIUniqueID> id) { return id ? std::to_string(*id) : "nil"; }

// Writes one line per call: its name, its arguments, the port and the offset.
class RecordingListener : public SXMIDIListener {
public:
    RecordingListener(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void receivedMIDINoteOn(uint8_t n, uint8_t v, uint8_t c, std::optional<MIDIUniqueID> p, MIDITimeStamp o) override {
        add("noteOn", {n, v}, c, p, o);
    }
    void receivedMIDINoteOff(uint8_t n, uint8_t v, uint8_t c, std::optional<MIDIUniqueID> p, MIDITimeStamp o) override {
        add("noteOff", {n, v}, c, p, o);
    }
    void receivedMIDIController(uint8_t n, uint8_t v, uint8_t c, std::optional<MIDIUniqueID> p,
                                MIDITimeStamp o) override {
        add("controller", {n, v}, c, p, o);
    }
    // The two aftertouch overloads differ only in the note number, so they log under different
    // names and a mix-up would show.
    void receivedMIDIAftertouch(uint8_t n, uint8_t v, uint8_t c, std::optional<MIDIUniqueID> p,
                                MIDITimeStamp o) override {
        add("polyAftertouch", {n, v}, c, p, o);
    }
    void receivedMIDIAftertouch(uint8_t v, uint8_t c, std::optional<MIDIUniqueID> p, MIDITimeStamp o) override {
        add("aftertouch", {v}, c, p, o);
    }
    void receivedMIDIPitchWheel(uint16_t v, uint8_t c, std::optional<MIDIUniqueID> p, MIDITimeStamp o) override {
        add("pitchWheel", {v}, c, p, o);
    }
    void receivedMIDIProgramChange(uint8_t v, uint8_t c, std::optional<MIDIUniqueID> p, MIDITimeStamp o) override {
        add("program", {v}, c, p, o);
    }
    void receivedMIDISystemCommand(const Bytes& data, std::optional<MIDIUniqueID> p, MIDITimeStamp o) override {
        // Widened to int so that the bytes print as numbers, 0xF0 as 240.
        std::vector<int> values(data.begin(), data.end());
        add("system", values, -1, p, o);
    }
    void receivedMIDISetupChange() override { log_.push_back(name_ + " setupChange"); }

private:
    // Builds lines such as "A noteOn 60 100 ch0 port 11 @500". A negative channel marks a message
    // that has none, and the channel part is left out.
    void add(const std::string& what, std::vector<int> values, int channel, std::optional<MIDIUniqueID> p,
             MIDITimeStamp o) {
        std::string line = name_ + " " + what;
        for (int v : values) line += " " + std::to_string(v);
        if (channel >= 0) line += " ch" + std::to_string(channel);
        line += " port " + portOrNil(p) + " @" + std::to_string(o);
        log_.push_back(line);
    }
    std::string name_;
    // Held by reference: listeners given the same vector show their order among each other, and
    // the vector must outlive them.
    std::vector<std::string>& log_;
};

// Keeps only the events of one channel (as an omni/channel filter in front of the listeners would).
class ChannelFilter : public SXMIDITransformer {
public:
    explicit ChannelFilter(uint8_t channel) : channel_(channel) {}
    std::vector<SXMIDIEvent> transform(const std::vector<SXMIDIEvent>& events) override {
        std::vector<SXMIDIEvent> kept;
        // Events without a channel, such as the clock 0xF8, pass whatever the chosen channel is.
        for (const auto& e : events)
            if (!e.channel() || *e.channel() == channel_) kept.push_back(e);
        return kept;
    }

private:
    uint8_t channel_;
};

class Transposer : public SXMIDITransformer {
public:
    std::vector<SXMIDIEvent> transform(const std::vector<SXMIDIEvent>& events) override {
        auto out = events;
        for (auto& e : out)
            if (e.noteNumber()) {
                // The note number is the second byte of an event that has one; 12 semitones up
                // makes 60 into 72. Other events pass unchanged.
                auto bytes = e.bytes();
                bytes[1] += 12;
                e.setData(bytes);
            }
        return out;
    }
};

class SXMIDIHubTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This switch is static and outlasts the fixture, so TearDown sets it back for tests that
        // wait for their deliveries.
        MIDITestBackend::setDeliversSynchronously(true);
        backend = MIDITestBackend::install();
        // The hub makes its client while it is being made, so the backend has to be installed
        // before this.
        hub = SXMIDI::make();
        a = std::make_shared<RecordingListener>("A", log);
        b = std::make_shared<RecordingListener>("B", log);
    }
    void TearDown() override {
        hub->destroyVirtualPorts();
        backend->uninstall();
        MIDITestBackend::setDeliversSynchronously(false);
    }
    std::vector<std::string> texts() const { return messages(); }
    // The logged messages without their position parts.
    std::vector<std::string> messages() const {
        std::vector<std::string> result;
        for (const auto& e : capture.entries()) {
            // The position is cut at the last " (", so an earlier parenthesis in the message
            // survives.
            std::string text = e.text.substr(0, e.text.rfind(" ("));
            // Skips three prefix fields, each ended by a colon, and leaves later colons in the
            // message alone. A text with no colon stays whole, because npos + 1 wraps round to 0.
            std::size_t at = 0;
            for (int colon = 0; colon < 3; ++colon) at = text.find(':', at) + 1;
            result.push_back(text.substr(at));
        }
        return result;
    }
    bool logged(const std::string& text) const {
        for (const auto& e : capture.entries())
            if (e.text.find(text) != std::string::npos) return true;
        return false;
    }
    // Built with the fixture, before SetUp makes the hub, so it also holds the lines logged during
    // that making.
    OSLogCapture capture;
    std::shared_ptr<MIDITestBackend> backend;
    std::shared_ptr<SXMIDI> hub;
    std::vector<std::string> log;
    std::shared_ptr<RecordingListener> a, b;
};
}  // namespace

// Both listeners hear one message before either hears the next: for a note-on and a note-off in
// one packet the log reads A on, B on, A off, B off.
TEST_F(SXMIDIHubTest, DispatchesEachMessageTypeToEveryListenerInOrder) {
    auto keys = backend->addSource("Keys", 11);
    hub->openInput(MIDIUniqueID{11});
    hub->addListener(a);
    hub->addListener(b);
    struct Case {
        Bytes bytes;
        std::vector<std::string> calls;
    };
    // A note-on of velocity 0 arrives as a note-on and is not turned into a note-off. The pitch
    // wheel sends its low seven bits first: 0x00, 0x40 is 0 + 64 * 128 = 8192, and 0x7F, 0x7F is
    // 16383. The reset 0xFF and the undefined statuses reach no listener. In the last case the
    // second pair of data bytes has no status byte of its own, and only the first note is
    // reported.
    const Case cases[] = {
        {{0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00},
         {"A noteOn 60 100 ch0 port 11 @500", "B noteOn 60 100 ch0 port 11 @500", "A noteOff 60 0 ch0 port 11 @500",
          "B noteOff 60 0 ch0 port 11 @500"}},
        {{0x93, 0x3C, 0x00}, {"A noteOn 60 0 ch3 port 11 @500", "B noteOn 60 0 ch3 port 11 @500"}},
        {{0xA1, 0x3C, 0x20}, {"A polyAftertouch 60 32 ch1 port 11 @500", "B polyAftertouch 60 32 ch1 port 11 @500"}},
        {{0xB2, 0x07, 0x64}, {"A controller 7 100 ch2 port 11 @500", "B controller 7 100 ch2 port 11 @500"}},
        {{0xC5, 0x07}, {"A program 7 ch5 port 11 @500", "B program 7 ch5 port 11 @500"}},
        {{0xDF, 0x50}, {"A aftertouch 80 ch15 port 11 @500", "B aftertouch 80 ch15 port 11 @500"}},
        {{0xE0, 0x00, 0x40}, {"A pitchWheel 8192 ch0 port 11 @500", "B pitchWheel 8192 ch0 port 11 @500"}},
        {{0xE1, 0x7F, 0x7F}, {"A pitchWheel 16383 ch1 port 11 @500", "B pitchWheel 16383 ch1 port 11 @500"}},
        {{0xF8}, {"A system 248 port 11 @500", "B system 248 port 11 @500"}},
        {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7},
         {"A system 240 126 127 6 1 247 port 11 @500", "B system 240 126 127 6 1 247 port 11 @500"}},
        {{0xFF}, {}},
        {{0xF4}, {}},
        {{0xF5}, {}},
        {{0xF9}, {}},
        {{0xFD}, {}},
        {{0x90, 0x3C, 0x64, 0x3E, 0x64}, {"A noteOn 60 100 ch0 port 11 @500", "B noteOn 60 100 ch0 port 11 @500"}},
    };
    for (const auto& c : cases) {
        log.clear();
        backend->inject(keys, {{500, c.bytes}});
        EXPECT_EQ(log, c.calls) << ::testing::PrintToString(c.bytes);
    }
}

TEST_F(SXMIDIHubTest, SysExSplitOverPacketsAndSources) {
    auto keys = backend->addSource("Keys", 11);
    auto pads = backend->addSource("Pads", 12);
    // ID 0 opens both sources, and their events then report port 0 instead of 11 or 12.
    hub->openInput(MIDIUniqueID{0});
    hub->addListener(a);
    // The cut after three bytes makes the pieces F0 01 02 and 03 F7. The listener gets a single
    // call with all five bytes.
    backend->injectSplit(keys, {0xF0, 0x01, 0x02, 0x03, 0xF7}, {3}, 700, true);
    EXPECT_EQ(log, std::vector<std::string>{"A system 240 1 2 3 247 port 0 @700"});
    // An unterminated SysEx on one source leaves the other one heard.
    log.clear();
    // The SysEx on Keys gets no closing 0xF7, so neither of its pieces is reported. The notes from
    // Pads come in between and after, and are heard at their own times, 2 and 4.
    backend->inject(keys, {{1, {0xF0, 0x01}}});
    backend->inject(pads, {{2, {0x90, 0x3C, 0x64}}});
    backend->inject(keys, {{3, {0x02}}});
    backend->inject(pads, {{4, {0x80, 0x3C, 0x00}}});
    EXPECT_EQ(log, (std::vector<std::string>{"A noteOn 60 100 ch0 port 0 @2", "A noteOff 60 0 ch0 port 0 @4"}));
}

TEST_F(SXMIDIHubTest, TransformersRunInOrderBeforeDispatch) {
    auto keys = backend->addSource("Keys", 11);
    hub->openInput(MIDIUniqueID{11});
    hub->addListener(a);
    auto filter = std::make_shared<ChannelFilter>(2);
    auto transposer = std::make_shared<Transposer>();
    hub->addTransformer(filter);
    hub->addTransformer(transposer);
    // Four events in one packet: the note on channel 0 is filtered out, the one on channel 2 goes
    // from 60 to 72, the controller keeps its number 7 since it is no note, and the clock passes
    // because it has no channel.
    backend->inject(keys, {{3, {0x90, 0x3C, 0x64, 0x92, 0x3C, 0x64, 0xB2, 0x07, 0x01, 0xF8}}});
    EXPECT_EQ(log, (std::vector<std::string>{"A noteOn 72 100 ch2 port 11 @3", "A controller 7 1 ch2 port 11 @3",
                                             "A system 248 port 11 @3"}));
    hub->removeTransformer(filter);
    hub->removeTransformer(transposer);
    // The default transform passes everything on and says so.
    hub->addTransformer(std::make_shared<SXMIDITransformer>());
    log.clear();
    capture.clear();
    backend->inject(keys, {{6, {0x91, 0x3C, 0x64}}});
    EXPECT_EQ(log, std::vector<std::string>{"A noteOn 60 100 ch1 port 11 @6"});
    EXPECT_TRUE(logged("MIDI Transformer called"));
}

class EmptyingTransformer : public SXMIDITransformer {
public:
    std::vector<SXMIDIEvent> transform(const std::vector<SXMIDIEvent>&) override { return {}; }
};

class ShorteningTransformer : public SXMIDITransformer {
public:
    // Ignores its input and returns a note-on without its velocity byte, two bytes where the
    // status calls for three.
    std::vector<SXMIDIEvent> transform(const std::vector<SXMIDIEvent>&) override {
        SXMIDIEvent shortNote;
        shortNote.setData({0x90, 0x3C});
        return {shortNote};
    }
};

TEST_F(SXMIDIHubTest, TransformersMaySilenceAPacketOrShortenEvents) {
    auto keys = backend->addSource("Keys", 11);
    hub->openInput(MIDIUniqueID{11});
    hub->addListener(a);
    auto silencer = std::make_shared<EmptyingTransformer>();
    hub->addTransformer(silencer);
    backend->inject(keys, {{0, {0x90, 0x3C, 0x64}}});
    // An empty result means that nothing is dispatched for the packet.
    EXPECT_TRUE(log.empty());
    hub->clearTransformers();
    hub->addTransformer(std::make_shared<ShorteningTransformer>());
    backend->inject(keys, {{0, {0x90, 0x3C, 0x64}}});
    // The short note reaches no listener either, but unlike the emptied packet it leaves a line in
    // the system log.
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(logged("No usable status detected in handleMIDIMessage"));
}

TEST_F(SXMIDIHubTest, ListenersAreOrderedDuplicatedAndRemovedByIdentity) {
    auto keys = backend->addSource("Keys", 11);
    hub->openInput(MIDIUniqueID{11});
    hub->addListener(a);
    hub->addListener(b);
    // Adding a listener again gives it a second place instead of moving it, so each event reaches
    // A, then B, then A.
    hub->addListener(a);
    backend->inject(keys, {{7, {0xC0, 0x01}}});
    EXPECT_EQ(log, (std::vector<std::string>{"A program 1 ch0 port 11 @7", "B program 1 ch0 port 11 @7",
                                             "A program 1 ch0 port 11 @7"}));
    // One removal takes out both entries of A, leaving only B to hear the next event.
    hub->removeListener(a);
    log.clear();
    backend->inject(keys, {{8, {0xC0, 0x02}}});
    EXPECT_EQ(log, std::vector<std::string>{"B program 2 ch0 port 11 @8"});
    hub->clearListeners();
    EXPECT_TRUE(hub->listeners().empty());
}

TEST_F(SXMIDIHubTest, NotificationsReachListeners) {
    hub->addListener(a);
    hub->addListener(a);
    // A plain listener runs the default handlers, which log; with A registered twice there are
    // three entries to notify.
    hub->addListener(std::make_shared<SXMIDIListener>());
    capture.clear();
    auto keys = backend->addSource("Keys", 11);
    MIDIObjectSetStringProperty(keys, kMIDIPropertyModel, "K1");
    // Adding the source and setting its model together bring one setup change for each entry of A.
    EXPECT_EQ(log, (std::vector<std::string>{"A setupChange", "A setupChange"}));
    // Object added (twice for A's default, once for the plain listener) and the property change, each a debug
    // line: a JACK graph whose ports come and go must not fill the terminal.
    const auto entries = capture.entries();
    auto debugLines = [&](const std::string& text) {
        return std::count_if(entries.begin(), entries.end(), [&](const OSLogEntry& e) {
            return e.type == OSLogType::debug && e.text.find(text) != std::string::npos;
        });
    };
    EXPECT_EQ(debugLines("MIDI Notification received."), 3);
    EXPECT_EQ(debugLines("MIDI Property Has Changed."), 3);
}

TEST_F(SXMIDIHubTest, CreatingTheHubSetsUpTheNetworkSessionAndClient) {
    EXPECT_NE(hub->client(), 0u);
    // This is the default session that the hub works on, so what the hub sets must be readable
    // here too.
    auto session = MIDINetworkSession::defaultSession();
    EXPECT_TRUE(session->isEnabled());
    EXPECT_EQ(session->connectionPolicy(), MIDINetworkConnectionPolicy_HostsInContactList);
    hub->setNetworkConnectionPolicy(MIDINetworkConnectionPolicy_NoOne);
    EXPECT_EQ(session->connectionPolicy(), MIDINetworkConnectionPolicy_NoOne);
    EXPECT_TRUE(logged("Initializing MIDI"));
}

// A client the MIDI server cannot make (here the server cannot start): the hub says so in "midi" as an error with
// the status, keeps no client and is made all the same, nothing retried; listeners and transformers still register.
TEST_F(SXMIDIHubTest, AHubWhoseClientCannotBeMadeSaysSoAndIsMadeAllTheSame) {
    // The refusal sits in the shared server, so the destructor takes it back even when the ASSERT
    // below leaves the test early. Otherwise later hubs would get no client either.
    struct Refusing {
        Refusing() { MIDIServer::shared().setClientCreationStatusForTesting(kMIDIServerStartErr); }
        ~Refusing() { MIDIServer::shared().setClientCreationStatusForTesting(noErr); }
    };
    std::shared_ptr<SXMIDI> lone;
    capture.clear();
    {
        const Refusing refusing;
        lone = SXMIDI::make();
        ASSERT_TRUE(lone);
    }
    EXPECT_EQ(lone->client(), 0u);
    std::vector<std::pair<std::string, std::string>> errors;
    // The position is cut off but the prefix stays, which is why the text is compared by its
    // ending. Exactly one error also shows that the creation was not tried again.
    for (const auto& e : capture.entries())
        if (e.type == OSLogType::error) errors.emplace_back(e.category, e.text.substr(0, e.text.rfind(" (")));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, "midi");
    EXPECT_TRUE(errors[0].second.ends_with("Error creating MIDI client: -10839")) << errors[0].second;
    lone->addListener(a);
    lone->addTransformer(std::make_shared<Transposer>());
    EXPECT_EQ(lone->listeners().size(), 1u);
    EXPECT_EQ(lone->transformers().size(), 1u);
}

TEST_F(SXMIDIHubTest, OpeningInputsByUniqueIDNameAndIndex) {
    backend->addSource("Keys", 11);
    backend->addSource("Pads", 12);
    auto names = hub->inputNames();
    auto ids = hub->inputUIDs();
    ASSERT_EQ(names, (std::vector<std::string>{"Keys", "Pads"}));
    EXPECT_EQ(ids, (std::vector<MIDIUniqueID>{11, 12}));
    EXPECT_EQ(hub->inputName(12), "Pads");
    // An unknown ID gives no name, while an index past the end gives the ID 0 below.
    EXPECT_FALSE(hub->inputName(13));
    EXPECT_EQ(hub->uidForInputAtIndex(1), 12);
    EXPECT_EQ(hub->uidForInputAtIndex(2), 0);

    // Opening by name files the source under its unique ID, here 12.
    hub->openInput(std::string("Pads"));
    EXPECT_EQ(hub->endpoints().size(), 1u);
    EXPECT_TRUE(hub->endpoints().count(12));
    hub->openInputAtIndex(0);
    EXPECT_TRUE(hub->inputPorts().count(11));
    // Index 2 is past the two sources and opens nothing, so the count stays at the two ports
    // opened for 12 and 11.
    hub->openInputAtIndex(2);
    EXPECT_EQ(hub->inputPorts().size(), 2u);

    capture.clear();
    // Closing takes a fixed order: announce, disconnect and forget the source, then dispose of its
    // port. The port of 12 is not touched.
    hub->closeInput(MIDIUniqueID{11});
    EXPECT_EQ(messages(), (std::vector<std::string>{"Closing MIDI Input 'Keys'",
                                                    "Disconnected Keys and removed it from endpoints and input ports",
                                                    "Disposed Keys"}));
    EXPECT_FALSE(hub->inputPorts().count(11));
    EXPECT_TRUE(hub->inputPorts().count(12));
}

TEST_F(SXMIDIHubTest, OpeningAnUnknownNameOpensEverySourceUnderKeyZero) {
    auto keys = backend->addSource("Keys", 11);
    auto pads = backend->addSource("Pads", 12);
    hub->openInput(std::string("Nobody"));
    // Both sources are filed under key 0, so the map has one entry and Pads, opened last, stands
    // in it. Keys is still connected, as the two notes below show.
    ASSERT_EQ(hub->endpoints().size(), 1u);
    EXPECT_EQ(hub->endpoints().at(0), pads);
    hub->addListener(a);
    backend->inject(keys, {{5, {0x90, 0x3C, 0x64}}});
    backend->inject(pads, {{6, {0x90, 0x3E, 0x64}}});
    EXPECT_EQ(log, (std::vector<std::string>{"A noteOn 60 100 ch0 port 0 @5", "A noteOn 62 100 ch0 port 0 @6"}));
    capture.clear();
    // Without an argument the ID is 0, which has no name to look up, so nothing is closed.
    hub->closeInput();
    EXPECT_EQ(messages(), std::vector<std::string>{"Trying to close midi input 0, but no name was found"});
    hub->closeAllInputs();
    EXPECT_EQ(hub->inputPorts().size(), 1u) << "ports filed under key 0 stay open";
}

TEST_F(SXMIDIHubTest, OpeningASourceTwiceDeliversTwice) {
    auto keys = backend->addSource("Keys", 11);
    hub->openInput(MIDIUniqueID{11});
    // A second opening adds a connection and does not replace the first, so one 0xF6 arrives as
    // two calls.
    hub->openInput(MIDIUniqueID{11});
    hub->addListener(a);
    backend->inject(keys, {{0, {0xF6}}});
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(SXMIDIHubTest, VirtualPortsReceiveAndSend) {
    hub->createVirtualPorts();
    // The second call replaces the first pair, so two endpoints are published and not four.
    hub->createVirtualPorts();
    std::vector<MIDIBackend::VirtualEndpoint> published = backend->virtualEndpoints();
    ASSERT_EQ(published.size(), 2u);
    for (const auto& endpoint : published) {
        EXPECT_EQ(endpoint.name, "MIDI Client");
        // The direction is seen from outside: the hub's output is a source to others and has
        // 2000001, its input is a destination and has 2000000.
        EXPECT_EQ(endpoint.uniqueID, endpoint.isSource ? 2000001 : 2000000);
        EXPECT_FALSE(endpoint.isPrivate);
    }
    EXPECT_EQ(published[0].ref, hub->virtualInput());
    EXPECT_EQ(published[1].ref, hub->virtualOutput());

    hub->addListener(a);
    hub->addListener(b);
    // Events sent to the virtual input carry its unique ID, 2000000, as their port.
    backend->sendTo(hub->virtualInput(), {{9, {0x90, 0x3C, 0x64}}});
    EXPECT_EQ(log, (std::vector<std::string>{"A noteOn 60 100 ch0 port 2000000 @9",
                                             "B noteOn 60 100 ch0 port 2000000 @9"}));
    log.clear();
    capture.clear();
    // The system log gets one line for each registered listener, hence two for a single byte.
    backend->sendTo(hub->virtualInput(), {{9, {0xFF}}});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(messages(), (std::vector<std::string>{"No usable status detected in handleMIDIMessage",
                                                    "No usable status detected in handleMIDIMessage"}));

    // No output was opened here: the virtual output emits what the hub sends all the same.
    hub->sendNoteOnMessage(60, 100, 2);
    EXPECT_EQ(backend->emitted(hub->virtualOutput()).back().bytes, (Bytes{0x92, 0x3C, 0x64}));

    // The result tells whether there was a port to destroy, so the second call returns false.
    EXPECT_TRUE(hub->destroyVirtualInputPort());
    EXPECT_FALSE(hub->destroyVirtualInputPort());
    EXPECT_EQ(hub->virtualInput(), 0u);
}

TEST_F(SXMIDIHubTest, NamedVirtualPorts) {
    // With no unique ID given, the input gets the default 2000000 even though the name is chosen.
    hub->createVirtualPorts(std::nullopt, std::string("Sub"));
    std::string name;
    MIDIObjectGetStringProperty(hub->virtualOutput(), kMIDIPropertyName, &name);
    EXPECT_EQ(name, "Sub");
    int32_t id = 0;
    MIDIObjectGetIntegerProperty(hub->virtualInput(), kMIDIPropertyUniqueID, &id);
    EXPECT_EQ(id, 2000000);
}

TEST_F(SXMIDIHubTest, OutputsRecordDestinationsAndSendToThem) {
    auto synthA = backend->addDestination("A", 11);
    auto synthB = backend->addDestination("B", 12);
    EXPECT_EQ(hub->destinationName(99), "Unknown");
    EXPECT_EQ(hub->uidForDestinationAtIndex(5), 0);
    // Without an argument all destinations are opened, and one send reaches both.
    hub->openOutput();
    EXPECT_NE(hub->outputPort(), 0u);
    hub->sendNoteOnMessage(60, 100, 2);
    EXPECT_EQ(backend->sent(synthA).back().bytes, (Bytes{0x92, 0x3C, 0x64}));
    EXPECT_EQ(backend->sent(synthB).back().bytes, (Bytes{0x92, 0x3C, 0x64}));

    capture.clear();
    // The output port is shared by the recorded endpoints: it stays while B is left and is
    // disposed of when the last one is closed.
    hub->closeOutput(MIDIUniqueID{11});
    EXPECT_EQ(messages(), (std::vector<std::string>{"Closing MIDI Output 'A'",
                                                    "Disconnected A and removed it from endpoints"}));
    EXPECT_NE(hub->outputPort(), 0u);
    capture.clear();
    hub->closeOutput(MIDIUniqueID{12});
    EXPECT_EQ(messages().back(), "Disposed MIDI Output port");
    EXPECT_EQ(hub->outputPort(), 0u);

    // An unknown ID still creates the output port but records no endpoint.
    hub->openOutput(MIDIUniqueID{99});
    EXPECT_TRUE(hub->endpoints().empty());
    EXPECT_NE(hub->outputPort(), 0u);
    hub->openOutput(MIDIUniqueID{12});
    EXPECT_EQ(hub->endpoints().size(), 1u);
    hub->openOutputAtIndex(2);
    EXPECT_EQ(hub->endpoints().size(), 1u);
    // An unknown name does nothing when closing, but when opening it stands for every destination.
    // The endpoints are cleared in between so that the final count of 2 comes from that opening
    // alone.
    hub->closeOutput(std::string("Nobody"));
    EXPECT_EQ(hub->endpoints().size(), 1u);
    hub->clearEndpoints();
    hub->openOutput(std::string("Nobody"));
    EXPECT_EQ(hub->endpoints().size(), 2u);
}

TEST_F(SXMIDIHubTest, SentBytes) {
    auto synth = backend->addDestination("Synth", 11);
    hub->openOutput(MIDIUniqueID{11});
    struct Case {
        std::function<void()> send;
        Bytes bytes;
        MIDITimeStamp time;  // 0: any (sent for now)
    };
    // Pitch bend is split into two groups of seven bits, low group first: 8192 becomes 0x00, 0x40.
    // The value 65535 does not fit into 14 bits and goes out as the largest, 0x7F, 0x7F. The event
    // stamped 5000 has time 0 in its row because sendEvent does not carry its stamp over.
    const Case cases[] = {
        {[&] { hub->sendPitchBendMessage(8192); }, {0xE0, 0x00, 0x40}, 0},
        {[&] { hub->sendPitchBendMessage(16383); }, {0xE0, 0x7F, 0x7F}, 0},
        {[&] { hub->sendPitchBendMessage(65535, 3); }, {0xE3, 0x7F, 0x7F}, 0},
        {[&] { hub->sendNoteOffMessage(60, 0, 1); }, {0x81, 0x3C, 0x00}, 0},
        {[&] { hub->sendControllerMessage(7, 200, 0); }, {0xB0, 0x07, 0xC8}, 0},  // values are not masked
        {[&] { hub->sendNoteOnMessageWithTime(60, 100, 0, 123456); }, {0x90, 0x3C, 0x64}, 123456},
        {[&] { hub->sendNoteOffMessageWithTime(60, 0, 0, 123457); }, {0x80, 0x3C, 0x00}, 123457},
        {[&] {
             SXMIDIEvent event({0xC2, 0x05}, 5000);
             hub->sendEvent(event);
         },
         {0xC2, 0x05}, 0},
        {[&] { hub->sendMessage({0xF8}, 42); }, {0xF8}, 42},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the single message found below belongs to this send.
        backend->clearCaptured();
        c.send();
        auto sent = backend->sent(synth);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].bytes, c.bytes);
        if (c.time) {
            EXPECT_EQ(sent[0].timeStamp, c.time);
        } else {
            EXPECT_NE(sent[0].timeStamp, 5000u);
        }
    }
}

TEST_F(SXMIDIHubTest, LongMessages) {
    auto synth = backend->addDestination("Synth", 11);
    hub->openOutput(MIDIUniqueID{11});
    // This is the longest message accepted: 65522 bytes are 14 short of the 65536 named in the
    // error, and one byte more is refused.
    Bytes longest(65522, 0x01);
    longest[0] = 0xF0;
    hub->sendMessage(longest);
    ASSERT_EQ(backend->sent(synth).size(), 1u);
    EXPECT_EQ(backend->sent(synth)[0].bytes.size(), 65522u);
    capture.clear();
    hub->sendMessage(Bytes(65523, 0x01));
    EXPECT_EQ(backend->sent(synth).size(), 1u);
    EXPECT_EQ(messages(), std::vector<std::string>{
                              "error sending midi : data array is too large, requires a buffer larger than 65536"});
    // The timed send sizes its buffer from the message; one too long for a packet is refused.
    hub->sendMessageWithTime(Bytes(1000, 0x02), 7);
    EXPECT_EQ(backend->sent(synth).back().bytes.size(), 1000u);
    capture.clear();
    // A packet holds its length in 16 bits, so 70000 bytes cannot fit. The count of 2 below is
    // made up of the 65522 and the 1000 bytes sent before.
    hub->sendMessageWithTime(Bytes(70000, 0x02), 7);
    EXPECT_EQ(backend->sent(synth).size(), 2u);
    EXPECT_EQ(messages(), std::vector<std::string>{"error sending midi: Failed to add packet to packet list."});
}

TEST_F(SXMIDIHubTest, SendingToRecordedInputSourcesIsRefusedAndLogged) {
    backend->addSource("Keys", 11);
    auto synth = backend->addDestination("Synth", 12);
    // Opened inputs and outputs share one table of endpoints, and a send goes through all of it.
    // Keys is a source and gives the error, but Synth still gets the note.
    hub->openInput(MIDIUniqueID{11});
    hub->openOutput(MIDIUniqueID{12});
    capture.clear();
    hub->sendNoteOnMessage(60, 100);
    EXPECT_EQ(messages(), std::vector<std::string>{"error sending midi: " + std::to_string(kMIDIWrongEndpointType)});
    EXPECT_EQ(backend->sent(synth).size(), 1u);
    hub->closeOutput(MIDIUniqueID{12});
    EXPECT_NE(hub->outputPort(), 0u) << "the input's source keeps the port";
}

TEST_F(SXMIDIHubTest, EndpointInformation) {
    EXPECT_TRUE(hub->destinationInfos().empty());
    auto synth = backend->addDestination("Synth", 12);
    MIDIObjectSetStringProperty(synth, kMIDIPropertyManufacturer, "Maker");
    MIDIObjectSetStringProperty(synth, kMIDIPropertyDisplayName, "Maker Synth");
    backend->addSource("Keys", 11);
    auto destinations = hub->destinationInfos();
    ASSERT_EQ(destinations.size(), 1u);
    const auto& info = destinations[0];
    EXPECT_EQ(info.name, "Synth");
    EXPECT_EQ(info.displayName, "Maker Synth");
    EXPECT_EQ(info.manufacturer, "Maker");
    // Properties that were not set read as empty strings.
    EXPECT_EQ(info.model, "");
    EXPECT_EQ(info.image, "");
    EXPECT_EQ(info.driverOwner, "");
    EXPECT_EQ(info.midiUniqueID, 12);
    EXPECT_EQ(info.midiEndpointRef, synth);
    // The port is optional: when absent it is left out of the JSON altogether, and reading that
    // JSON back gives an equal value.
    EXPECT_FALSE(info.midiPortRef);
    nlohmann::json json = info;
    EXPECT_FALSE(json.contains("midiPortRef"));
    EXPECT_EQ(json["displayName"], "Maker Synth");
    EXPECT_EQ(json.get<EndpointInfo>(), info);
    auto inputs = hub->inputInfos();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].name, "Keys");
}

// A creation the MIDI server refuses (here for want of a client): the hub's error line, then CheckError's name
// for the status, both in "midi"; the field holds no endpoint, also where an old one stood before, and nothing is
// published.
TEST_F(SXMIDIHubTest, AVirtualPortThatCannotBeMadeIsLoggedAndNamedByCheckError) {
    struct Case {
        const char* name;
        std::function<void(SXMIDI&)> create;
        std::vector<std::string> failed;  // the ports whose creation fails, in order
    };
    const Case cases[] = {
        {"both", [](SXMIDI& h) { h.createVirtualPorts(); }, {"Input", "Output"}},
        {"input", [](SXMIDI& h) { h.createVirtualInputPort(7, std::string("Sub")); }, {"Input"}},
        {"output", [](SXMIDI& h) { h.createVirtualOutputPort(8, std::string("Sub")); }, {"Output"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case takes the client away from its hub, so it needs a hub of its own.
        auto fresh = SXMIDI::make();
        fresh->createVirtualPorts();  // the old pair, disposed before the new one is tried
        fresh->setClient(0);
        capture.clear();
        c.create(*fresh);
        std::vector<std::pair<std::string, std::string>> errors;
        for (const auto& e : capture.entries())
            if (e.type == OSLogType::error) errors.emplace_back(e.category, e.text.substr(0, e.text.rfind(" (")));
        // Each failed creation logs two lines: the hub's own at even places and the one from
        // CheckError at odd places.
        ASSERT_EQ(errors.size(), 2 * c.failed.size());
        // Only the first case passes no name, so its ports have the default one.
        const std::string name = c.failed.size() == 2 ? "MIDI Client" : "Sub";
        for (std::size_t i = 0; i < c.failed.size(); ++i) {
            EXPECT_EQ(errors[2 * i].first, "midi");
            EXPECT_NE(errors[2 * i].second.find("Error -10830 Creating Virtual " + c.failed[i] + " Port: " + name +
                                                " -- 0"),
                      std::string::npos)
                << errors[2 * i].second;
            EXPECT_EQ(errors[2 * i + 1].first, "midi");
            EXPECT_TRUE(errors[2 * i + 1].second.ends_with(":kMIDIInvalidClient")) << errors[2 * i + 1].second;
        }
        // A field is zero only where a creation was tried and failed. With "input", the old input
        // is gone while the old output stays, so one endpoint is still published.
        const auto failed = [&](const char* port) { return std::ranges::count(c.failed, port) > 0; };
        EXPECT_EQ(fresh->virtualInput() == 0, failed("Input"));
        EXPECT_EQ(fresh->virtualOutput() == 0, failed("Output"));
        EXPECT_EQ(backend->virtualEndpoints().size(), 2 - c.failed.size());
        // The fixture destroys only the ports of its own hub, and a port left here would be
        // counted in the next case.
        fresh->destroyVirtualPorts();
    }
}
