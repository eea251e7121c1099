#pragma once

#include "MIDIBackend.h"
#include "MIDIDeliveryThread.h"
#include "MIDINotification.h"
#include "MIDIPacketList.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using MIDINotifyBlock = std::function<void(const MIDINotification* message)>;
using MIDIReadBlock = std::function<void(const MIDIPacketList* list, void* srcConnRefCon)>;

// The process's MIDI server: clients, ports, endpoints and their properties, routing of packet lists,
// and client notifications. Endpoints are either this process's virtual ones (owned by a client) or
// external ones that a backend adds for other processes. Every notify and read block runs on the
// delivery thread. Lists handed to read blocks are the server's own well-formed copies.
class MIDIServer {
public:
    // Joined to the JACK graph (JackMIDIBackend) when a JACK server runs as it starts, or else to the first one
    // that starts later, and again to a server that comes back after that one went away.
    static MIDIServer& shared();
    ~MIDIServer();

    OSStatus createClient(const std::string& name, MIDINotifyBlock notifyBlock, MIDIClientRef* outClient);
    // Tests: every client creation from now on fails with this status, as on a machine whose MIDI server cannot
    // start (noErr: clients are made again).
    void setClientCreationStatusForTesting(OSStatus status);
    OSStatus disposeClient(MIDIClientRef client);
    OSStatus createInputPort(MIDIClientRef client, const std::string& name, MIDIReadBlock readBlock,
                             MIDIPortRef* outPort);
    OSStatus createOutputPort(MIDIClientRef client, const std::string& name, MIDIPortRef* outPort);
    OSStatus connectSource(MIDIPortRef port, MIDIEndpointRef source, void* connRefCon);
    OSStatus disconnectSource(MIDIPortRef port, MIDIEndpointRef source);
    OSStatus disposePort(MIDIPortRef port);
    OSStatus createDestination(MIDIClientRef client, const std::string& name, MIDIReadBlock readBlock,
                               MIDIEndpointRef* outDestination);
    OSStatus createSource(MIDIClientRef client, const std::string& name, MIDIEndpointRef* outSource);
    OSStatus disposeEndpoint(MIDIEndpointRef endpoint);

    // Sources and destinations as the process lists them, in order of appearance; private ones are left out.
    std::vector<MIDIEndpointRef> sources() const;
    std::vector<MIDIEndpointRef> destinations() const;

    OSStatus stringProperty(MIDIObjectRef object, const std::string& property, std::string* out) const;
    OSStatus setStringProperty(MIDIObjectRef object, const std::string& property, const std::string& value);
    OSStatus integerProperty(MIDIObjectRef object, const std::string& property, int32_t* out) const;
    OSStatus setIntegerProperty(MIDIObjectRef object, const std::string& property, int32_t value);
    std::optional<MIDIObjectType> objectType(MIDIObjectRef object) const;

    OSStatus send(MIDIPortRef port, MIDIEndpointRef destination, const MIDIPacketList* list);
    OSStatus received(MIDIEndpointRef source, const MIDIPacketList* list);

    // Backends.
    void addBackend(std::shared_ptr<MIDIBackend> backend);
    void removeBackend(const std::shared_ptr<MIDIBackend>& backend);
    // Adds another process's source or destination; properties may be set on it afterwards.
    MIDIEndpointRef addExternalEndpoint(MIDIBackend* backend, bool isSource, const std::string& name,
                                        std::optional<MIDIUniqueID> uniqueID = std::nullopt);
    void removeExternalEndpoint(MIDIEndpointRef endpoint);
    // Packets from an external source, for the input ports connected to it.
    OSStatus receiveFromExternalSource(MIDIEndpointRef source, const MIDIPacketList* list);
    // A peer sends to one of this process's virtual destinations.
    OSStatus sendToVirtualDestination(MIDIEndpointRef destination, const MIDIPacketList* list);
    // The process's virtual endpoints that other processes see (not private).
    std::vector<MIDIEndpointRef> publishedEndpoints(bool sources) const;

    MIDIDeliveryThread& delivery() { return delivery_; }

    // Host time in nanoseconds, never 0. A packet sent with time stamp 0 ("now") is delivered with it.
    static MIDITimeStamp currentHostTime();

private:
    MIDIServer() = default;

    struct Object {
        MIDIObjectType type = kMIDIObjectType_Other;
        MIDIClientRef owner = 0;  // 0: an external endpoint, or a client itself
        MIDIBackend* backend = nullptr;
        std::map<std::string, std::string> strings;
        std::map<std::string, int32_t> integers;
        std::shared_ptr<MIDINotifyBlock> notify;  // clients
        std::shared_ptr<MIDIReadBlock> read;      // input ports, virtual destinations
        std::vector<std::pair<MIDIEndpointRef, void*>> connections;  // input ports
    };
    using Job = std::function<void()>;

    MIDIObjectRef insert(Object object);
    MIDIUniqueID freshUniqueID() const;
    bool isListed(const Object& object) const;
    std::vector<MIDIEndpointRef> listed(MIDIObjectType type) const;
    void notifyAll(std::vector<Job>& jobs, const std::shared_ptr<MIDINotification>& message) const;
    void notifyEndpoint(std::vector<Job>& jobs, MIDIObjectRef endpoint, const Object& object, bool added) const;
    void deliverToPorts(std::vector<Job>& jobs, MIDIEndpointRef source,
                        const std::shared_ptr<const MIDIPacketListBuffer>& list) const;
    MIDIBackend::VirtualEndpoint describe(MIDIEndpointRef ref, const Object& object) const;
    // Queues the property-changed notice; for one of our virtual endpoints, describes it for the backends.
    std::optional<MIDIBackend::VirtualEndpoint> propertyChanged(std::vector<Job>& jobs, MIDIObjectRef ref,
                                                                const Object& object, const std::string& property) const;
    void run(std::vector<Job>& jobs);
    std::vector<std::shared_ptr<MIDIBackend>> backendsCopy() const;
    std::size_t listenersOf(MIDIEndpointRef source) const;
    // The backend of an external source, when it is one.
    MIDIBackend* backendOf(MIDIEndpointRef source) const;
    static std::shared_ptr<const MIDIPacketListBuffer> stampedCopy(const MIDIPacketList* list);

    mutable std::mutex mutex_;
    std::map<MIDIObjectRef, Object> objects_;
    MIDIObjectRef nextRef_ = 0x1001;
    OSStatus clientCreationStatus_ = noErr;
    std::vector<std::shared_ptr<MIDIBackend>> backends_;
    MIDIDeliveryThread delivery_;
};
