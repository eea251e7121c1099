/*
 * Runs the hub against a real JACK server, with a second JACK client in the same process in the
 * role of another program. The peer's process callback moves messages between its ports and two
 * rings, while the test thread fills one ring and drains the other. Results arrive at their own
 * pace, so the test polls with waitFor before it compares. The single test is one long sequence of
 * discovery, input, output, virtual ports, a private destination and port removal, and later steps
 * build on the notes and connections left by earlier ones.
 */
#include "CoreMIDI.h"
#include "JackClient.h"
#include "JackMIDIBackend.h"
#include "MIDIEventRing.h"
#include "SXMIDI.h"
#include "WaitFor.h"

#include <gtest/gtest.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Another program on the JACK server: a MIDI output port it plays from and a MIDI input port it records.
class PeerClient : public JackClient::ProcessHandler {
public:
    // If no client could be opened the ports stay null, which ready() reports. The handler is
    // added last, so process starts with both port fields already set.
    PeerClient() : client_(JackClient::open({}, "midi peer")) {
        if (!client_) return;
        out_ = jack_port_register(client_->handle(), "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        in_ = jack_port_register(client_->handle(), "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        client_->addProcessHandler(this);
    }
    // The handler must come off before the rings and the counter that process uses are destroyed.
    ~PeerClient() override {
        if (client_) client_->removeProcessHandler(this);
    }
    bool ready() const { return client_ && out_ && in_; }
    // Gives the full JACK name with the client part in front. It needs a live port, so the test
    // takes the name before removeOutPort clears out_.
    std::string outName() const { return jack_port_name(out_); }
    std::string inName() const { return jack_port_name(in_); }
    jack_client_t* handle() const { return client_->handle(); }
    int outConnections() const { return jack_port_connected(out_); }
    // A connection made before this call is in the graph of every process cycle that begins after it: two
    // whole cycles of the peer have run with it.
    bool waitForCyclesWithTheNewConnections() {
        // With 10 cycles counted at the call, this waits until the counter reads 12.
        const uint64_t from = cycles_.load();
        return waitFor([&] { return cycles_.load() >= from + 2; });
    }

    // The lock keeps callers of play apart from each other. The process callback reads the ring
    // without it, so it never waits for the test thread.
    void play(std::vector<Byte> message) {
        std::lock_guard lock(playMutex_);
        toPlay_.push(0, 0, message.data(), message.size());
    }
    // Moves newly recorded events from the ring into heard_ and returns everything heard so far,
    // not just the new part. That is why polling it for a total of three messages works.
    std::vector<std::vector<Byte>> heard() {
        std::lock_guard lock(heardMutex_);
        MIDIEventRing::Header header;
        while (recorded_.front(header)) {
            // The header gives the size of the next event, so the buffer is sized before pop fills
            // it.
            std::vector<Byte> bytes(header.size);
            recorded_.pop(bytes.data(), bytes.size());
            heard_.push_back(bytes);
        }
        return heard_;
    }
    // The handler is off while the port goes away, so no cycle can use an unregistered port. The
    // null out_ then makes process skip its output half once the handler is back, while input goes
    // on.
    void removeOutPort() {
        client_->removeProcessHandler(this);
        jack_port_unregister(client_->handle(), out_);
        out_ = nullptr;
        client_->addProcessHandler(this);
    }

    // Called by JACK for each process cycle. It takes no lock, and hands data over through the
    // rings and the atomic counter.
    void process(jack_nframes_t frames) noexcept override {
        cycles_.fetch_add(1);
        if (out_) {
            void* out = jack_port_get_buffer(out_, frames);
            // JACK requires a MIDI output buffer to be cleared in each cycle before events are
            // written; otherwise old events could be sent again.
            jack_midi_clear_buffer(out);
            MIDIEventRing::Header header;
            while (toPlay_.front(header)) {
                // All waiting messages go out at frame 0 in the order they were queued. When the
                // buffer is full the result is null, and the message stays in the ring for the
                // next cycle because pop comes after this check.
                jack_midi_data_t* into = jack_midi_event_reserve(out, 0, header.size);
                if (!into) break;
                toPlay_.pop(into, header.size);
            }
        }
        void* in = jack_port_get_buffer(in_, frames);
        for (uint32_t i = 0, n = jack_midi_get_event_count(in); i < n; ++i) {
            jack_midi_event_t event;
            // The event's bytes belong to the port buffer and hold for this cycle alone, so they
            // are put into the ring at once.
            if (jack_midi_event_get(&event, in, i) == 0) recorded_.push(0, 0, event.buffer, event.size);
        }
    }

private:
    std::shared_ptr<JackClient> client_;
    jack_port_t* out_ = nullptr;
    jack_port_t* in_ = nullptr;
    // playMutex_ guards the writing side of toPlay_; heardMutex_ guards the reading side of
    // recorded_ together with heard_.
    std::mutex playMutex_, heardMutex_;
    MIDIEventRing toPlay_{4096}, recorded_{4096};
    std::vector<std::vector<Byte>> heard_;
    std::atomic<uint64_t> cycles_{0};
};

// One note on as the listener received it. portID shows whether it came by the opened source or by
// the virtual destination.
struct Note {
    uint8_t number, velocity, channel;
    std::optional<MIDIUniqueID> portID;
    MIDITimeStamp time;
};

// The handlers may run on another thread than the test, so the notes are behind a mutex and the
// setup counter is atomic.
class RecordingListener : public SXMIDIListener {
public:
    void receivedMIDINoteOn(uint8_t number, uint8_t velocity, uint8_t channel, std::optional<MIDIUniqueID> portID,
                            MIDITimeStamp offset) override {
        std::lock_guard lock(mutex_);
        notes_.push_back({number, velocity, channel, portID, offset});
    }
    void receivedMIDISetupChange() override { ++setupChanges_; }
    // Returns a copy made under the lock, so the test can index it while more notes come in.
    std::vector<Note> notes() {
        std::lock_guard lock(mutex_);
        return notes_;
    }
    int setupChanges() const { return setupChanges_; }

private:
    std::mutex mutex_;
    std::vector<Note> notes_;
    std::atomic<int> setupChanges_{0};
};

}  // namespace

TEST(SXMIDIJack, notesTravelBetweenTheHubAndAnotherJackClient) {
    auto hub = SXMIDI::make();  // starts the MIDI server, which joins the JACK graph
    auto backend = JackMIDIBackend::current();
    ASSERT_TRUE(backend) << "needs a running JACK server (JACK_DEFAULT_SERVER)";
    auto listener = std::make_shared<RecordingListener>();
    hub->addListener(listener);

    PeerClient peer;
    ASSERT_TRUE(peer.ready());
    // Both names are kept as strings because they are still needed after the output port has been
    // removed.
    const std::string source = peer.outName(), destination = peer.inName();

    // The peer's ports appear as a source and a destination, with a setup-change notice; ours never do.
    ASSERT_TRUE(waitFor([&] { return contains(hub->inputNames(), source) && contains(hub->destinationNames(), destination); })) << "the peer's ports never showed as a source and a destination";
    EXPECT_TRUE(waitFor([&] { return listener->setupChanges() > 0; })) << "no setup-change notice came";
    // JACK port names begin with the client name and a colon. rfind with position 0 matches at the
    // very start or not at all, so a result other than 0 means the port is not ours.
    const std::string ours = backend->jackClient()->name() + ":";
    for (const auto& names : {hub->inputNames(), hub->destinationNames()})
        for (const auto& name : names) EXPECT_NE(name.rfind(ours, 0), 0u) << name;
    // Names and IDs are parallel lists: the position of a name in one is the position of its ID in
    // the other, hence the size check before indexing.
    const auto names = hub->inputNames();
    const auto uids = hub->inputUIDs();
    ASSERT_EQ(names.size(), uids.size());
    const MIDIUniqueID sourceID = uids[std::size_t(std::find(names.begin(), names.end(), source) - names.begin())];
    EXPECT_EQ(sourceID, JackMIDIBackend::uniqueIDForPortName(source));

    // Input: the peer plays into the opened source and the listener hears it, stamped with host time.
    hub->openInput(source);
    // Atomic because the read block may run on another thread. The block holds a reference to it,
    // so the raw client is disposed of while it still exists.
    std::atomic<MIDITimeStamp> stamp{0};
    MIDIClientRef raw = 0;
    MIDIPortRef rawPort = 0;
    ASSERT_EQ(MIDIClientCreateWithBlock("raw", &raw, nullptr), noErr);
    ASSERT_EQ(MIDIInputPortCreateWithBlock(raw, "raw in", &rawPort,
                                           [&](const MIDIPacketList* list, void*) {
                                               if (list->numPackets > 0) stamp = list->packet[0].timeStamp;
                                           }),
              noErr);
    ASSERT_EQ(MIDIPortConnectSource(rawPort, hub->endpoints().at(sourceID), nullptr), noErr);
    ASSERT_FALSE(backend->portName(hub->endpoints().at(sourceID)).empty());
    // A new connection takes effect from a later process cycle.
    ASSERT_TRUE(waitFor([&] { return peer.outConnections() > 0; })) << "the peer's output was never connected";
    // A note played too early could fall in a cycle whose graph lacks the new connection, and
    // would be lost without an error.
    ASSERT_TRUE(peer.waitForCyclesWithTheNewConnections()) << "the peer ran no cycles with its new connection";
    peer.play({0x90, 60, 100});
    peer.play({0x91, 62, 80});
    ASSERT_TRUE(waitFor([&] { return listener->notes().size() >= 2; })) << "the listener never heard the peer's two notes";
    auto notes = listener->notes();
    EXPECT_EQ(notes[0].number, 60);
    EXPECT_EQ(notes[0].velocity, 100);
    EXPECT_EQ(notes[0].channel, 0);
    EXPECT_EQ(notes[0].portID, sourceID);
    EXPECT_EQ(notes[1].number, 62);
    EXPECT_EQ(notes[1].channel, 1);
    // The packets carry host time stamps of when the events came in.
    MIDITimeStamp now = MIDIServer::currentHostTime();
    ASSERT_TRUE(waitFor([&] { return stamp.load() != 0; })) << "the raw port never got a packet";
    EXPECT_GT(stamp.load(), now - 5'000'000'000ull);
    EXPECT_LE(stamp.load(), now + 100'000'000ull);
    MIDIClientDispose(raw);

    // Output: what the hub sends reaches the peer's input port, one whole message per event.
    hub->openOutput(destination);
    hub->sendNoteOnMessage(64, 90, 2);
    hub->sendMessage({0xB0, 7, 100, 10, 64});  // running status: two controller messages
    ASSERT_TRUE(waitFor([&] { return peer.heard().size() >= 3; })) << "the peer never heard the hub's three messages";
    // The second controller message was sent as just 10, 64; it arrives with its 0xB0 put back,
    // since each JACK event has to hold a complete message.
    EXPECT_EQ(peer.heard(), (std::vector<std::vector<Byte>>{{0x92, 64, 90}, {0xB0, 7, 100}, {0xB0, 10, 64}}));

    // The hub's virtual destination is a port of ours that the peer can play into.
    hub->closeInput(sourceID);
    hub->createVirtualPorts();
    std::string virtualPort = backend->portName(hub->virtualInput());
    ASSERT_FALSE(virtualPort.empty());
    EXPECT_FALSE(backend->portName(hub->virtualOutput()).empty());
    // JACK takes the source port first and the destination second, and returns 0 on success.
    ASSERT_EQ(jack_connect(peer.handle(), source.c_str(), virtualPort.c_str()), 0);
    ASSERT_TRUE(peer.waitForCyclesWithTheNewConnections()) << "the peer ran no cycles with its new connection to the virtual destination";
    peer.play({0x90, 67, 50});
    ASSERT_TRUE(waitFor([&] { return listener->notes().size() >= 3; })) << "the listener never heard the note played into the virtual destination";
    notes = listener->notes();
    EXPECT_EQ(notes.size(), 3u);  // the closed input no longer hears the peer
    // The listener keeps its earlier notes, so the one played into the virtual destination is at
    // index 2.
    EXPECT_EQ(notes[2].number, 67);
    EXPECT_EQ(notes[2].portID, 2000000);

    // A private destination has no port; the peer's port going away removes its source.
    MIDIEndpointRef hidden = 0;
    ASSERT_EQ(MIDIDestinationCreateWithBlock(hub->client(), "hidden", &hidden, [](const MIDIPacketList*, void*) {}), noErr);
    // Shows that the port exists at first, so its absence two lines on is due to the private
    // property.
    EXPECT_FALSE(backend->portName(hidden).empty());
    ASSERT_EQ(MIDIObjectSetIntegerProperty(hidden, kMIDIPropertyPrivate, 1), noErr);
    EXPECT_TRUE(backend->portName(hidden).empty());
    MIDIEndpointDispose(hidden);

    // Taken before the removal, so that notices from earlier steps do not satisfy the wait below.
    int changes = listener->setupChanges();
    peer.removeOutPort();
    EXPECT_TRUE(waitFor([&] { return !contains(hub->inputNames(), source); })) << "the peer's source stayed listed after its port went";
    EXPECT_TRUE(waitFor([&] { return listener->setupChanges() > changes; })) << "no setup-change notice came as the peer's port went";
    EXPECT_TRUE(contains(hub->destinationNames(), destination));
    EXPECT_EQ(backend->droppedIncoming(), 0u);
    EXPECT_EQ(backend->droppedOutgoing(), 0u);

    hub->destroyVirtualPorts();
    hub->clearListeners();
}
