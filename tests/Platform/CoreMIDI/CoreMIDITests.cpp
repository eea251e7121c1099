/*
 * Checks the layout of MIDI packet lists, then how clients, ports and endpoints exchange packets
 * and notices with a test backend. The list tests work on plain memory; the fixture tests install
 * the backend, create a client and send packets in through the backend or out through the client's
 * ports and virtual endpoints. Read and notify blocks store what they get in a recorder, normally
 * on a delivery thread. A test therefore waits for delivery to finish and then takes the
 * recorder's mutex before it reads the results.
 */
#include "CoreMIDI.h"
#include "MIDITestBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

std::vector<Byte> bytesOf(const MIDIPacket* packet) {
    return std::vector<Byte>(MIDIPacketBytes(packet), MIDIPacketBytes(packet) + packet->length);
}

// A client whose notify block and read blocks record what they get.
struct Recorder {
    // Guards the vectors below, which the blocks fill on the delivery thread while the test reads
    // them on its own.
    std::mutex mutex;
    std::vector<MIDINotificationMessageID> notifications;
    std::vector<std::string> changedProperties;
    std::vector<MIDIPacketData> packets;
    // Gets one entry per packet list, not per packet, so its size counts the calls of the read
    // block.
    std::vector<void*> refCons;
    // Filled by both blocks, so notices and packet lists are mixed here in order of arrival.
    std::vector<std::thread::id> threads;

    // The block captures this, so the recorder must outlive the client that holds the block.
    MIDINotifyBlock notifyBlock() {
        return [this](const MIDINotification* message) {
            std::lock_guard lock(mutex);
            notifications.push_back(message->messageID);
            // Only this message is the larger property change struct, so the ID has to be checked
            // before the cast.
            if (message->messageID == kMIDIMsgPropertyChanged)
                changedProperties.push_back(
                    static_cast<const MIDIObjectPropertyChangeNotification*>(message)->propertyName);
            threads.push_back(std::this_thread::get_id());
        };
    }
    MIDIReadBlock readBlock() {
        return [this](const MIDIPacketList* list, void* refCon) {
            std::lock_guard lock(mutex);
            // Copies the packets into storage of their own, so the record does not depend on the
            // list once the block has returned.
            auto copy = MIDIPacketListBuffer::copyOf(list).packets();
            packets.insert(packets.end(), copy.begin(), copy.end());
            refCons.push_back(refCon);
            threads.push_back(std::this_thread::get_id());
        };
    }
};

// Gives each test its own backend, recorder and client. The backend is installed before the client
// is created and uninstalled after the client is gone.
class CoreMIDITest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = MIDITestBackend::install();
        ASSERT_EQ(MIDIClientCreateWithBlock("test client", &client, recorder.notifyBlock()), noErr);
    }
    // Waits first, so that blocks already queued finish while the client and recorder still exist.
    // The synchronous flag is set through a static call and would carry over into the next test,
    // so it is put back here.
    void TearDown() override {
        MIDITestBackend::waitUntilDelivered();
        MIDIClientDispose(client);
        backend->uninstall();
        MIDITestBackend::setDeliversSynchronously(false);
    }
    std::shared_ptr<MIDITestBackend> backend;
    Recorder recorder;
    MIDIClientRef client = 0;
};

}  // namespace

TEST(MIDIPacketList, LayoutIsPackedAndPacketsStartOnFourByteBoundaries) {
    EXPECT_EQ(kMIDIPacketHeaderSize, 10u);
    EXPECT_EQ(kMIDIPacketListHeaderSize, 4u);
    // The list starts with a 32-bit count and its packets lie on four-byte boundaries, so the raw
    // bytes need that alignment too.
    alignas(4) Byte storage[64] = {};
    auto* list = reinterpret_cast<MIDIPacketList*>(storage);
    MIDIPacket* packet = MIDIPacketListInit(list);
    const Byte one[] = {0x90, 0x3C, 0x64};
    // Add returns the packet it has just written, here right after the 4-byte list header. The
    // next Add takes that pointer to find where to go on.
    packet = MIDIPacketListAdd(list, sizeof storage, packet, 7, 3, one);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(reinterpret_cast<Byte*>(packet) - storage, 4);
    const Byte two[] = {0xF8};
    MIDIPacket* second = MIDIPacketListAdd(list, sizeof storage, packet, 9, 1, two);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(reinterpret_cast<Byte*>(second) - storage, 20);  // 4 + 10 + 3 = 17, rounded up to 20
    EXPECT_EQ(MIDIPacketNext(packet), second);
    EXPECT_EQ(list->numPackets, 2u);
    // The last packet is not padded: 20 + 10 + 1 = 31.
    EXPECT_EQ(MIDIPacketListByteSize(list), 31u);
    const MIDITimeStamp stamp = second->timeStamp;  // packed to 4: read by value, never bound to a reference
    EXPECT_EQ(stamp, 9u);
    EXPECT_EQ(bytesOf(second), std::vector<Byte>{0xF8});
}

TEST(MIDIPacketList, AddRefusesWhatDoesNotFitAndLeavesTheListAlone) {
    // Room for exactly six bytes of data: 4 + 10 + 6 = 20, while seven would need 21.
    alignas(4) Byte storage[20] = {};
    auto* list = reinterpret_cast<MIDIPacketList*>(storage);
    MIDIPacket* packet = MIDIPacketListInit(list);
    std::vector<Byte> six(6, 0x01), seven(7, 0x01);
    EXPECT_EQ(MIDIPacketListAdd(list, sizeof storage, packet, 0, seven.size(), seven.data()), nullptr);
    EXPECT_EQ(list->numPackets, 0u);
    // Uses the same packet pointer again, which is still good because the refused call changed
    // nothing.
    EXPECT_NE(MIDIPacketListAdd(list, sizeof storage, packet, 0, six.size(), six.data()), nullptr);
    // The 80000 bytes of storage would hold this packet, but its 16-bit length field ends at
    // 65535.
    std::vector<Byte> huge(70000, 0);
    std::vector<uint32_t> big(20000);
    auto* bigList = reinterpret_cast<MIDIPacketList*>(big.data());
    EXPECT_EQ(MIDIPacketListAdd(bigList, big.size() * 4, MIDIPacketListInit(bigList), 0, huge.size(), huge.data()),
              nullptr);
}

TEST(MIDIPacketList, PacketsLongerThan256BytesAreKeptWhole) {
    // Both lengths exceed the 256 bytes that MIDIPacket declares for its data, so code that copies
    // or steps by the struct's size would cut them. The two fill patterns differ, which would show
    // bytes taken from the wrong packet.
    std::vector<Byte> long1(300), long2(1000);
    for (std::size_t i = 0; i < long1.size(); ++i) long1[i] = static_cast<Byte>(i & 0x7F);
    for (std::size_t i = 0; i < long2.size(); ++i) long2[i] = static_cast<Byte>((i * 3) & 0x7F);
    MIDIPacketListBuffer buffer({{1, long1}, {2, {0xF8}}, {3, long2}});
    auto copy = MIDIPacketListBuffer::copyOf(buffer.list()).packets();
    ASSERT_EQ(copy.size(), 3u);
    EXPECT_EQ(copy[0].bytes, long1);
    EXPECT_EQ(copy[1].bytes, std::vector<Byte>{0xF8});
    EXPECT_EQ(copy[2].bytes, long2);
    EXPECT_EQ(copy[2].timeStamp, 3u);
    EXPECT_EQ(MIDIPacketListByteSize(buffer.list()), buffer.byteSize());
}

TEST_F(CoreMIDITest, ExternalEndpointsAreListedWithTheirProperties) {
    auto source = backend->addSource("Keys", 11);
    auto destination = backend->addDestination("Synth", 12);
    MIDIObjectSetStringProperty(source, kMIDIPropertyManufacturer, "Maker");
    auto sources = MIDIServer::shared().sources();
    // Looks for the one endpoint instead of comparing the whole list, so other listed sources do
    // not matter.
    EXPECT_NE(std::find(sources.begin(), sources.end(), source), sources.end());
    auto destinations = MIDIServer::shared().destinations();
    EXPECT_NE(std::find(destinations.begin(), destinations.end(), destination), destinations.end());

    std::string text;
    EXPECT_EQ(MIDIObjectGetStringProperty(source, kMIDIPropertyName, &text), noErr);
    EXPECT_EQ(text, "Keys");
    EXPECT_EQ(MIDIObjectGetStringProperty(source, kMIDIPropertyManufacturer, &text), noErr);
    EXPECT_EQ(text, "Maker");
    // The model was never set, and that is reported as an error instead of an empty text.
    EXPECT_EQ(MIDIObjectGetStringProperty(source, kMIDIPropertyModel, &text), kMIDIUnknownProperty);
    int32_t id = 0;
    EXPECT_EQ(MIDIObjectGetIntegerProperty(destination, kMIDIPropertyUniqueID, &id), noErr);
    EXPECT_EQ(id, 12);
    // 11 already belongs to the source: IDs are unique across sources and destinations together.
    EXPECT_EQ(MIDIObjectSetIntegerProperty(destination, kMIDIPropertyUniqueID, 11), kMIDIIDNotUnique);
    // An index past the last source gives 0, not an endpoint.
    EXPECT_EQ(MIDIGetSource(100000), 0u);
}

TEST_F(CoreMIDITest, PrivateEndpointsAreNotListedNorPublished) {
    MIDIEndpointRef open = 0, hidden = 0;
    ASSERT_EQ(MIDIDestinationCreateWithBlock(client, "Open", &open, recorder.readBlock()), noErr);
    ASSERT_EQ(MIDIDestinationCreateWithBlock(client, "Hidden", &hidden, recorder.readBlock()), noErr);
    // Being private is a property set after creation, so the endpoint has to leave the lists at
    // that point.
    ASSERT_EQ(MIDIObjectSetIntegerProperty(hidden, kMIDIPropertyPrivate, 1), noErr);
    auto listed = MIDIServer::shared().destinations();
    EXPECT_NE(std::find(listed.begin(), listed.end(), open), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), hidden), listed.end());
    auto published = MIDIServer::shared().publishedEndpoints(false);
    EXPECT_NE(std::find(published.begin(), published.end(), open), published.end());
    EXPECT_EQ(std::find(published.begin(), published.end(), hidden), published.end());
    for (const auto& endpoint : backend->virtualEndpoints())
        if (endpoint.ref == hidden) {
            EXPECT_TRUE(endpoint.isPrivate);
        }
    // Still reachable by its owner.
    MIDIPortRef port = 0;
    ASSERT_EQ(MIDIOutputPortCreate(client, "out", &port), noErr);
    MIDIPacketListBuffer list({{5, {0x90, 0x3C, 0x64}}});
    EXPECT_EQ(MIDISend(port, hidden, list.list()), noErr);
    // Wait before taking the lock: the read block needs the same mutex, so waiting with it held
    // would never end.
    MIDITestBackend::waitUntilDelivered();
    std::lock_guard lock(recorder.mutex);
    ASSERT_EQ(recorder.packets.size(), 1u);
    EXPECT_EQ(recorder.packets[0], (MIDIPacketData{5, {0x90, 0x3C, 0x64}}));
    MIDIEndpointDispose(open);
    MIDIEndpointDispose(hidden);
}

TEST_F(CoreMIDITest, SendingToASourceOrWithoutAnOutputPortIsRefused) {
    auto source = backend->addSource("Keys");
    auto destination = backend->addDestination("Synth");
    MIDIPortRef port = 0;
    ASSERT_EQ(MIDIOutputPortCreate(client, "out", &port), noErr);
    MIDIPacketListBuffer list({{0, {0x90, 0x3C, 0x64}}});
    // Each of these three calls fails for its own reason: an endpoint of the wrong kind, no port,
    // and an unknown endpoint. The check after them shows that nothing reached the destination.
    EXPECT_EQ(MIDISend(port, source, list.list()), kMIDIWrongEndpointType);
    EXPECT_EQ(MIDISend(0, destination, list.list()), kMIDIInvalidPort);
    EXPECT_EQ(MIDISend(port, 0xFFFFFF, list.list()), kMIDIUnknownEndpoint);
    EXPECT_TRUE(backend->sent(destination).empty());
    EXPECT_EQ(MIDISend(port, destination, list.list()), noErr);
    // Read without waiting, so the backend must have recorded the packet before MIDISend returned.
    auto sent = backend->sent(destination);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, (std::vector<Byte>{0x90, 0x3C, 0x64}));
    EXPECT_NE(sent[0].timeStamp, 0u) << "a packet sent for now carries the current host time";
}

TEST_F(CoreMIDITest, InjectedPacketsReachConnectedInputPortsOnTheDeliveryThread) {
    auto source = backend->addSource("Keys");
    auto other = backend->addSource("Pads");
    MIDIPortRef port = 0;
    ASSERT_EQ(MIDIInputPortCreateWithBlock(client, "in", &port, recorder.readBlock()), noErr);
    // Only the address matters: it is handed back with each list from this source and compared
    // below.
    int refCon = 0;
    ASSERT_EQ(MIDIPortConnectSource(port, source, &refCon), noErr);
    // The numbers are cut positions: bytes 0 to 1, byte 2, then bytes 3 to 4 become three packets.
    backend->injectSplit(source, {0xF0, 0x01, 0x02, 0x03, 0xF7}, {2, 3}, 42);
    backend->inject(other, {{1, {0x90, 0x3C, 0x64}}});  // not connected
    MIDITestBackend::waitUntilDelivered();
    {
        std::lock_guard lock(recorder.mutex);
        ASSERT_EQ(recorder.packets.size(), 3u);
        EXPECT_EQ(recorder.packets[0].bytes, (std::vector<Byte>{0xF0, 0x01}));
        EXPECT_EQ(recorder.packets[1].bytes, (std::vector<Byte>{0x02}));
        EXPECT_EQ(recorder.packets[2].bytes, (std::vector<Byte>{0x03, 0xF7}));
        // The three packets came in one list, so the block ran once.
        ASSERT_EQ(recorder.refCons.size(), 1u);
        EXPECT_EQ(recorder.refCons[0], &refCon);
        for (auto id : recorder.threads) EXPECT_NE(id, std::this_thread::get_id());
    }
    EXPECT_EQ(MIDIPortDisconnectSource(port, source), noErr);
    // The first call removed the connection, so the second finds none.
    EXPECT_EQ(MIDIPortDisconnectSource(port, source), kMIDINoConnection);
    backend->inject(source, {{1, {0xF8}}});
    MIDITestBackend::waitUntilDelivered();
    std::lock_guard lock(recorder.mutex);
    // Still the three from before: the packet injected after the disconnect did not arrive.
    EXPECT_EQ(recorder.packets.size(), 3u);
}

TEST_F(CoreMIDITest, SynchronousDeliveryRunsOnTheCallingThread) {
    MIDITestBackend::setDeliversSynchronously(true);
    auto source = backend->addSource("Keys");
    MIDIPortRef port = 0;
    ASSERT_EQ(MIDIInputPortCreateWithBlock(client, "in", &port, recorder.readBlock()), noErr);
    MIDIPortConnectSource(port, source, nullptr);
    backend->inject(source, {{3, {0xFA}}});
    // Taken only after inject has returned. The read block locks this mutex on the same thread, so
    // holding it earlier would block the test on itself.
    std::lock_guard lock(recorder.mutex);
    ASSERT_EQ(recorder.packets.size(), 1u);
    // The last entry belongs to the read block; the notice about the added source may have put
    // others before it.
    EXPECT_EQ(recorder.threads.back(), std::this_thread::get_id());
}

TEST_F(CoreMIDITest, VirtualSourceReachesPeersAndOwnInputPorts) {
    MIDIEndpointRef source = 0;
    ASSERT_EQ(MIDISourceCreate(client, "Out", &source), noErr);
    MIDIPortRef port = 0;
    ASSERT_EQ(MIDIInputPortCreateWithBlock(client, "in", &port, recorder.readBlock()), noErr);
    MIDIPortConnectSource(port, source, nullptr);
    MIDIPacketListBuffer list({{8, {0xB0, 0x07, 0x64}}});
    // For a virtual source this call sends: the packets go out to peers through the backend and
    // also to the client's own connected input port.
    EXPECT_EQ(MIDIReceived(source, list.list()), noErr);
    MIDITestBackend::waitUntilDelivered();
    EXPECT_EQ(backend->emitted(source), (std::vector<MIDIPacketData>{{8, {0xB0, 0x07, 0x64}}}));
    {
        std::lock_guard lock(recorder.mutex);
        EXPECT_EQ(recorder.packets, (std::vector<MIDIPacketData>{{8, {0xB0, 0x07, 0x64}}}));
    }
    auto external = backend->addSource("Keys");
    // The backend owns this source, so the client may neither send from it nor dispose of it.
    EXPECT_EQ(MIDIReceived(external, list.list()), kMIDIWrongEndpointType);
    EXPECT_EQ(MIDIEndpointDispose(external), kMIDINotPermitted);
    EXPECT_EQ(MIDIEndpointDispose(source), noErr);
    EXPECT_EQ(MIDIEndpointDispose(source), kMIDIUnknownEndpoint);
}

TEST_F(CoreMIDITest, PeersSendToVirtualDestinations) {
    MIDIEndpointRef destination = 0;
    ASSERT_EQ(MIDIDestinationCreateWithBlock(client, "In", &destination, recorder.readBlock()), noErr);
    ASSERT_EQ(backend->sendTo(destination, {{4, {0x80, 0x3C, 0x00}}}), noErr);
    auto external = backend->addDestination("Synth");
    // Peers can send only to destinations that a client has created, not to the backend's own
    // external one.
    EXPECT_EQ(backend->sendTo(external, {{4, {0xF8}}}), kMIDIWrongEndpointType);
    MIDITestBackend::waitUntilDelivered();
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.packets, (std::vector<MIDIPacketData>{{4, {0x80, 0x3C, 0x00}}}));
    MIDIEndpointDispose(destination);
}

TEST_F(CoreMIDITest, ClientsHearOfAddedRemovedAndChangedObjects) {
    auto source = backend->addSource("Keys");
    MIDIObjectSetStringProperty(source, kMIDIPropertyDisplayName, "My Keys");
    backend->remove(source);
    MIDITestBackend::waitUntilDelivered();
    std::lock_guard lock(recorder.mutex);
    // Adding and removing each bring two messages, the object's own and then a setup change. The
    // property change brings one, which makes 2 + 1 + 2 = 5.
    EXPECT_EQ(recorder.notifications,
              (std::vector<MIDINotificationMessageID>{kMIDIMsgObjectAdded, kMIDIMsgSetupChanged,
                                                      kMIDIMsgPropertyChanged, kMIDIMsgObjectRemoved,
                                                      kMIDIMsgSetupChanged}));
    EXPECT_EQ(recorder.changedProperties, std::vector<std::string>{kMIDIPropertyDisplayName});
    for (auto id : recorder.threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(MIDINetworkSession, StoresItsSettingsOnly) {
    auto session = MIDINetworkSession::defaultSession();
    // Both calls must give the same session, so settings made through one are seen through the
    // other.
    EXPECT_EQ(session, MIDINetworkSession::defaultSession());
    session->setConnectionPolicy(MIDINetworkConnectionPolicy_Anyone);
    EXPECT_EQ(session->connectionPolicy(), MIDINetworkConnectionPolicy_Anyone);
    session->setEnabled(true);
    EXPECT_TRUE(session->isEnabled());
}
