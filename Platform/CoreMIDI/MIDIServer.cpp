/*
 * Keeps the process's MIDI clients, ports and endpoints in one table, objects_, guarded by mutex_,
 * and routes packets between them and the backends. An endpoint with an owner belongs to a local
 * client; one with owner 0 was added by a backend. Public calls look up and change the table under
 * the lock, gathering client callbacks as jobs. Once the lock is released they call the backends
 * directly and post the jobs to delivery_. The helpers that take a job vector, and those that
 * search or insert without locking, expect the caller to hold mutex_.
 */
#include "MIDIServer.h"

#include "JackClient.h"
#include "JackMIDIBackend.h"

#include <algorithm>
#include <chrono>

namespace {
bool isEndpoint(MIDIObjectType type) { return type == kMIDIObjectType_Source || type == kMIDIObjectType_Destination; }
}  // namespace

// The server is constructed first and the join runs once after it, both during the first call. The
// lambdas capture nothing, as a static local can be named without it. When connections are not
// allowed, neither the client nor the return listener is set up.
MIDIServer& MIDIServer::shared() {
    static MIDIServer server;
    // The backend is handed the server: it must not call shared() while this initialisation runs.
    static const bool joined = [] {
        if (!JackClient::serverConnectionsAllowed()) return false;
        auto client = JackClient::shared();
        const bool installed = client && JackMIDIBackend::install(server, client);
        // A server that starts later, or comes back, is joined as one running now is: its MIDI ports are sources
        // and destinations. A client it already plays on is not joined twice.
        JackClient::addServerReturnListener([](const std::shared_ptr<JackClient>& returned) {
            const auto current = JackMIDIBackend::current();
            if (!current || current->jackClient() != returned) JackMIDIBackend::install(server, returned);
        });
        return installed;
    }();
    (void)joined;
    return server;
}

MIDIServer::~MIDIServer() {
    // Backends go first, while the delivery thread and the objects they may still reach exist. A backend's
    // threads may be inside the server right now (a port change heard as the process exits), and whoever
    // holds the backend may outlive this: each is told to stop calling in, and waits for those calls to end.
    std::vector<std::shared_ptr<MIDIBackend>> backends;
    {
        // The list is emptied under the lock but told outside it: serverClosing waits for calls in
        // progress, and those may themselves be waiting for mutex_.
        std::lock_guard lock(mutex_);
        backends.swap(backends_);
    }
    for (const auto& backend : backends) backend->serverClosing();
    backends.clear();
}

// Counts connections, not ports: one port connected twice to the same source counts as 2.
std::size_t MIDIServer::listenersOf(MIDIEndpointRef source) const {
    std::size_t count = 0;
    for (const auto& [ref, object] : objects_)
        for (const auto& connection : object.connections)
            if (connection.first == source) ++count;
    return count;
}

// Null for an unknown source and for a client's own, so callers tell a backend only about the
// endpoints it added.
MIDIBackend* MIDIServer::backendOf(MIDIEndpointRef source) const {
    auto it = objects_.find(source);
    return it == objects_.end() || it->second.owner != 0 ? nullptr : it->second.backend;
}

// Nanoseconds on the steady clock. 0 is turned into 1 because a zero time stamp means "not stamped
// yet" to stampedCopy.
MIDITimeStamp MIDIServer::currentHostTime() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    auto ns = static_cast<MIDITimeStamp>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    return ns == 0 ? 1 : ns;
}

// The counter is not wound back when an object is erased, so a ref kept after disposal does not
// find a newer object.
MIDIObjectRef MIDIServer::insert(Object object) {
    MIDIObjectRef ref = nextRef_++;
    objects_.emplace(ref, std::move(object));
    return ref;
}

// The ID is not reserved until the object holding it is inserted, so both steps belong under one
// lock. If 0x4D000000 is already taken, the first call returns 0x4D000001 and leaves next at
// 0x4D000002.
MIDIUniqueID MIDIServer::freshUniqueID() const {
    // Deterministic and distinct from every ID in use; stays clear of small numbers that tests pick.
    static MIDIUniqueID next = 0x4D000000;
    for (;;) {
        MIDIUniqueID candidate = next++;
        bool used = std::any_of(objects_.begin(), objects_.end(), [&](const auto& entry) {
            auto it = entry.second.integers.find(kMIDIPropertyUniqueID);
            return it != entry.second.integers.end() && it->second == candidate;
        });
        if (!used) return candidate;
    }
}

// An object without the private property counts as public, the same as one where it is 0.
bool MIDIServer::isListed(const Object& object) const {
    auto it = object.integers.find(kMIDIPropertyPrivate);
    return it == object.integers.end() || it->second == 0;
}

std::vector<MIDIEndpointRef> MIDIServer::listed(MIDIObjectType type) const {
    std::lock_guard lock(mutex_);
    std::vector<MIDIEndpointRef> result;
    for (const auto& [ref, object] : objects_)
        if (object.type == type && isListed(object)) result.push_back(ref);
    return result;
}

std::vector<MIDIEndpointRef> MIDIServer::sources() const { return listed(kMIDIObjectType_Source); }
std::vector<MIDIEndpointRef> MIDIServer::destinations() const { return listed(kMIDIObjectType_Destination); }

// Unlike listed, this keeps only endpoints that local clients own; those added by a backend are
// left out, so a backend asking what to publish does not get backend endpoints back.
std::vector<MIDIEndpointRef> MIDIServer::publishedEndpoints(bool sources) const {
    std::lock_guard lock(mutex_);
    std::vector<MIDIEndpointRef> result;
    auto type = sources ? kMIDIObjectType_Source : kMIDIObjectType_Destination;
    for (const auto& [ref, object] : objects_)
        if (object.type == type && object.owner != 0 && isListed(object)) result.push_back(ref);
    return result;
}

// Posts in the order gathered. It is called after mutex_ is released, and the callbacks run from
// delivery_ rather than inside the call that caused them.
void MIDIServer::run(std::vector<Job>& jobs) {
    for (auto& job : jobs) delivery_.post(std::move(job));
    jobs.clear();
}

// The copied pointers keep the backends alive while a caller goes through them without the lock.
// It locks mutex_ itself, so it must not be called from a block that holds it.
std::vector<std::shared_ptr<MIDIBackend>> MIDIServer::backendsCopy() const {
    std::lock_guard lock(mutex_);
    return backends_;
}

// Queues one job for each client with a callback. A job shares ownership of the callback and the
// message, so one already queued still has both if the client is disposed before it runs.
void MIDIServer::notifyAll(std::vector<Job>& jobs, const std::shared_ptr<MIDINotification>& message) const {
    for (const auto& [ref, object] : objects_) {
        if (object.type != kMIDIObjectType_Client || !object.notify || !*object.notify) continue;
        jobs.push_back([block = object.notify, message] { (*block)(message.get()); });
    }
}

// Clients get two messages for one change: the specific one first, then the general setup change.
// For a removal this must run before the object is erased, since its type is read here.
void MIDIServer::notifyEndpoint(std::vector<Job>& jobs, MIDIObjectRef endpoint, const Object& object,
                                bool added) const {
    auto change = std::make_shared<MIDIObjectAddRemoveNotification>();
    change->messageID = added ? kMIDIMsgObjectAdded : kMIDIMsgObjectRemoved;
    change->messageSize = sizeof(MIDIObjectAddRemoveNotification);
    change->child = endpoint;
    change->childType = object.type;
    notifyAll(jobs, change);
    auto setup = std::make_shared<MIDINotification>();
    setup->messageID = kMIDIMsgSetupChanged;
    setup->messageSize = sizeof(MIDINotification);
    notifyAll(jobs, setup);
}

// Copies the values out, so the result can go to backends after the lock is released, when the
// object itself may have changed or gone. A missing name or ID leaves the field at its default.
MIDIBackend::VirtualEndpoint MIDIServer::describe(MIDIEndpointRef ref, const Object& object) const {
    MIDIBackend::VirtualEndpoint endpoint;
    endpoint.ref = ref;
    endpoint.isSource = object.type == kMIDIObjectType_Source;
    if (auto it = object.strings.find(kMIDIPropertyName); it != object.strings.end()) endpoint.name = it->second;
    if (auto it = object.integers.find(kMIDIPropertyUniqueID); it != object.integers.end())
        endpoint.uniqueID = it->second;
    endpoint.isPrivate = !isListed(object);
    return endpoint;
}

OSStatus MIDIServer::createClient(const std::string& name, MIDINotifyBlock notifyBlock, MIDIClientRef* outClient) {
    if (!outClient) return kMIDIInvalidClient;
    std::lock_guard lock(mutex_);
    // A status set through setClientCreationStatusForTesting makes creation fail here, before
    // anything is inserted, until it is set back to noErr.
    if (clientCreationStatus_ != noErr) return clientCreationStatus_;
    Object client;
    client.type = kMIDIObjectType_Client;
    client.strings[kMIDIPropertyName] = name;
    // Held through a shared pointer so that queued jobs can share the callback instead of reaching
    // into the table later.
    client.notify = std::make_shared<MIDINotifyBlock>(std::move(notifyBlock));
    *outClient = insert(std::move(client));
    return noErr;
}

void MIDIServer::setClientCreationStatusForTesting(OSStatus status) {
    std::lock_guard lock(mutex_);
    clientCreationStatus_ = status;
}

// Disposes everything the client owns through the ordinary calls, so connections are dropped and
// backends told as for single disposals. The refs are collected first because those calls take
// mutex_ themselves and erase from the table being searched.
OSStatus MIDIServer::disposeClient(MIDIClientRef clientRef) {
    std::vector<MIDIObjectRef> owned;
    {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(clientRef);
        if (it == objects_.end() || it->second.type != kMIDIObjectType_Client) return kMIDIInvalidClient;
        for (const auto& [ref, object] : objects_)
            if (object.owner == clientRef) owned.push_back(ref);
    }
    for (auto ref : owned) {
        // An owned object is an endpoint or a port. disposeEndpoint refuses a port with
        // kMIDIUnknownEndpoint, and the port is then disposed as one.
        if (disposeEndpoint(ref) != noErr) disposePort(ref);
    }
    std::lock_guard lock(mutex_);
    // The client goes last, so it is still in the table, and still notified, while its own
    // endpoints are removed.
    objects_.erase(clientRef);
    return noErr;
}

// The out pointer is tested first and the client next; on failure nothing is inserted and *outPort
// is left alone.
OSStatus MIDIServer::createInputPort(MIDIClientRef client, const std::string& name, MIDIReadBlock readBlock,
                                     MIDIPortRef* outPort) {
    if (!outPort) return kMIDIInvalidPort;
    std::lock_guard lock(mutex_);
    auto it = objects_.find(client);
    if (it == objects_.end() || it->second.type != kMIDIObjectType_Client) return kMIDIInvalidClient;
    Object port;
    port.type = kMIDIObjectType_InputPort;
    port.owner = client;
    port.strings[kMIDIPropertyName] = name;
    port.read = std::make_shared<MIDIReadBlock>(std::move(readBlock));
    *outPort = insert(std::move(port));
    return noErr;
}

OSStatus MIDIServer::createOutputPort(MIDIClientRef client, const std::string& name, MIDIPortRef* outPort) {
    if (!outPort) return kMIDIInvalidPort;
    std::lock_guard lock(mutex_);
    auto it = objects_.find(client);
    if (it == objects_.end() || it->second.type != kMIDIObjectType_Client) return kMIDIInvalidClient;
    // An output port carries no callback or connections; send looks it up only to check that the
    // ref names an output port.
    Object port;
    port.type = kMIDIObjectType_OutputPort;
    port.owner = client;
    port.strings[kMIDIPropertyName] = name;
    *outPort = insert(std::move(port));
    return noErr;
}

// Tells the backend only when a source gains its first listener. With two connections made in
// turn, listenersOf gives 1 and then 2, so the second one is silent.
OSStatus MIDIServer::connectSource(MIDIPortRef portRef, MIDIEndpointRef source, void* connRefCon) {
    MIDIBackend* backend = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto port = objects_.find(portRef);
        if (port == objects_.end() || port->second.type != kMIDIObjectType_InputPort) return kMIDIInvalidPort;
        auto endpoint = objects_.find(source);
        if (endpoint == objects_.end()) return kMIDIUnknownEndpoint;
        if (endpoint->second.type != kMIDIObjectType_Source) return kMIDIWrongEndpointType;
        // Repeats are kept: a port connected twice to one source gets its packets twice, once with
        // each refCon.
        port->second.connections.emplace_back(source, connRefCon);
        if (listenersOf(source) == 1) backend = backendOf(source);
    }
    // Called without the lock, so the backend may call back into the server from here.
    if (backend) backend->sourceListened(source, true);
    return noErr;
}

// Removes one connection, the first that matches. If the port was connected twice, the other
// stays, the count is still 1, and the backend is not told.
OSStatus MIDIServer::disconnectSource(MIDIPortRef portRef, MIDIEndpointRef source) {
    MIDIBackend* backend = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto port = objects_.find(portRef);
        if (port == objects_.end() || port->second.type != kMIDIObjectType_InputPort) return kMIDIInvalidPort;
        auto& connections = port->second.connections;
        auto it =
            std::find_if(connections.begin(), connections.end(), [&](const auto& c) { return c.first == source; });
        if (it == connections.end()) return kMIDINoConnection;
        connections.erase(it);
        if (listenersOf(source) == 0) backend = backendOf(source);
    }
    if (backend) backend->sourceListened(source, false);
    return noErr;
}

OSStatus MIDIServer::disposePort(MIDIPortRef portRef) {
    std::vector<std::pair<MIDIBackend*, MIDIEndpointRef>> unheard;
    {
        std::lock_guard lock(mutex_);
        auto port = objects_.find(portRef);
        if (port == objects_.end() ||
            (port->second.type != kMIDIObjectType_InputPort && port->second.type != kMIDIObjectType_OutputPort))
            return kMIDIInvalidPort;
        // The connections are moved out and the port erased before counting, so that listenersOf
        // no longer sees this port's own connections.
        auto connections = std::move(port->second.connections);
        objects_.erase(port);
        // A port connected twice to one source reaches this test twice with a count of 0; the
        // search of unheard keeps the backend from being told twice.
        for (const auto& [source, refCon] : connections)
            if (auto* backend = backendOf(source); backend && listenersOf(source) == 0 &&
                std::find(unheard.begin(), unheard.end(), std::pair{backend, source}) == unheard.end())
                unheard.emplace_back(backend, source);
    }
    for (const auto& [backend, source] : unheard) backend->sourceListened(source, false);
    return noErr;
}

OSStatus MIDIServer::createDestination(MIDIClientRef client, const std::string& name, MIDIReadBlock readBlock,
                                       MIDIEndpointRef* outDestination) {
    if (!outDestination) return kMIDIUnknownEndpoint;
    std::vector<Job> jobs;
    MIDIBackend::VirtualEndpoint described;
    {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(client);
        if (it == objects_.end() || it->second.type != kMIDIObjectType_Client) return kMIDIInvalidClient;
        Object destination;
        destination.type = kMIDIObjectType_Destination;
        destination.owner = client;
        destination.strings[kMIDIPropertyName] = name;
        // Picked and inserted under the same lock, so no other creation can be given the same ID
        // in between.
        destination.integers[kMIDIPropertyUniqueID] = freshUniqueID();
        destination.read = std::make_shared<MIDIReadBlock>(std::move(readBlock));
        *outDestination = insert(std::move(destination));
        const auto& stored = objects_.at(*outDestination);
        // The new endpoint's own client is notified along with the others, as notifyAll does not
        // single out who made the change.
        notifyEndpoint(jobs, *outDestination, stored, true);
        described = describe(*outDestination, stored);
    }
    // The backends have been told before the jobs are posted, so they know the endpoint by the
    // time a client callback hears of it.
    for (const auto& backend : backendsCopy()) backend->virtualEndpointChanged(described);
    run(jobs);
    return noErr;
}

// Follows the same steps as createDestination, but without a read callback: a source's packets
// enter through received and leave through the ports connected to it.
OSStatus MIDIServer::createSource(MIDIClientRef client, const std::string& name, MIDIEndpointRef* outSource) {
    if (!outSource) return kMIDIUnknownEndpoint;
    std::vector<Job> jobs;
    MIDIBackend::VirtualEndpoint described;
    {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(client);
        if (it == objects_.end() || it->second.type != kMIDIObjectType_Client) return kMIDIInvalidClient;
        Object source;
        source.type = kMIDIObjectType_Source;
        source.owner = client;
        source.strings[kMIDIPropertyName] = name;
        source.integers[kMIDIPropertyUniqueID] = freshUniqueID();
        *outSource = insert(std::move(source));
        // This reference is used only under the lock; the backends get the copy made by describe.
        const auto& stored = objects_.at(*outSource);
        notifyEndpoint(jobs, *outSource, stored, true);
        described = describe(*outSource, stored);
    }
    for (const auto& backend : backendsCopy()) backend->virtualEndpointChanged(described);
    run(jobs);
    return noErr;
}

OSStatus MIDIServer::disposeEndpoint(MIDIEndpointRef endpoint) {
    std::vector<Job> jobs;
    {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(endpoint);
        if (it == objects_.end() || !isEndpoint(it->second.type)) return kMIDIUnknownEndpoint;
        if (it->second.owner == 0) return kMIDINotPermitted;  // another process's endpoint
        // Queued while the object still exists, since the erase on the next line destroys it.
        notifyEndpoint(jobs, endpoint, it->second, false);
        objects_.erase(it);
        // Without this, ports would keep connections to a ref that names nothing. No backend needs
        // a sourceListened call here, because backendOf is null for a client's own source.
        for (auto& [ref, object] : objects_)
            std::erase_if(object.connections, [&](const auto& c) { return c.first == endpoint; });
    }
    for (const auto& backend : backendsCopy()) backend->virtualEndpointDisposed(endpoint);
    run(jobs);
    return noErr;
}

OSStatus MIDIServer::stringProperty(MIDIObjectRef objectRef, const std::string& property, std::string* out) const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(objectRef);
    if (it == objects_.end()) return kMIDIObjectNotFound;
    auto value = it->second.strings.find(property);
    if (value == it->second.strings.end()) return kMIDIUnknownProperty;
    // A null out turns the call into a test of whether the property exists.
    if (out) *out = value->second;
    return noErr;
}

OSStatus MIDIServer::integerProperty(MIDIObjectRef objectRef, const std::string& property, int32_t* out) const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(objectRef);
    if (it == objects_.end()) return kMIDIObjectNotFound;
    auto value = it->second.integers.find(property);
    if (value == it->second.integers.end()) {
        // An endpoint that was never marked private answers 0 here, in line with isListed. Clients
        // and ports get kMIDIUnknownProperty instead.
        if (property == kMIDIPropertyPrivate && isEndpoint(it->second.type)) {
            if (out) *out = 0;
            return noErr;
        }
        return kMIDIUnknownProperty;
    }
    if (out) *out = value->second;
    return noErr;
}

std::optional<MIDIObjectType> MIDIServer::objectType(MIDIObjectRef objectRef) const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(objectRef);
    if (it == objects_.end()) return std::nullopt;
    return it->second.type;
}

OSStatus MIDIServer::setStringProperty(MIDIObjectRef objectRef, const std::string& property,
                                       const std::string& value) {
    std::vector<Job> jobs;
    std::optional<MIDIBackend::VirtualEndpoint> described;
    {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(objectRef);
        if (it == objects_.end()) return kMIDIObjectNotFound;
        // A property keeps the kind it was first stored as. The unique ID of an endpoint is stored
        // as an integer on creation, so setting it as a string fails here.
        if (it->second.integers.count(property)) return kMIDIWrongPropertyType;
        it->second.strings[property] = value;
        // Setting the value a property already has is still reported as a change.
        described = propertyChanged(jobs, objectRef, it->second, property);
    }
    // Backends receive the whole description rather than the one property, and only for endpoints
    // owned by a local client.
    if (described)
        for (const auto& backend : backendsCopy()) backend->virtualEndpointChanged(*described);
    run(jobs);
    return noErr;
}

// Queues the client notification and returns what backends should hear, or nothing for clients,
// ports and backend endpoints. The notification has a string member but no virtual destructor; it
// is still destroyed as its full type, because make_shared recorded that type before the pointer
// was converted.
std::optional<MIDIBackend::VirtualEndpoint> MIDIServer::propertyChanged(std::vector<Job>& jobs, MIDIObjectRef ref,
                                                                       const Object& object,
                                                                       const std::string& property) const {
    auto change = std::make_shared<MIDIObjectPropertyChangeNotification>();
    change->messageID = kMIDIMsgPropertyChanged;
    change->messageSize = sizeof(MIDIObjectPropertyChangeNotification);
    change->object = ref;
    change->objectType = object.type;
    change->propertyName = property;
    notifyAll(jobs, change);
    if (isEndpoint(object.type) && object.owner != 0) return describe(ref, object);
    return std::nullopt;
}

OSStatus MIDIServer::setIntegerProperty(MIDIObjectRef objectRef, const std::string& property, int32_t value) {
    std::vector<Job> jobs;
    std::optional<MIDIBackend::VirtualEndpoint> described;
    {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(objectRef);
        if (it == objects_.end()) return kMIDIObjectNotFound;
        if (it->second.strings.count(property)) return kMIDIWrongPropertyType;
        // The object itself is left out of the search, so setting its current ID again succeeds.
        if (property == kMIDIPropertyUniqueID) {
            for (const auto& [ref, object] : objects_) {
                auto other = object.integers.find(kMIDIPropertyUniqueID);
                if (ref != objectRef && other != object.integers.end() && other->second == value)
                    return kMIDIIDNotUnique;
            }
        }
        it->second.integers[property] = value;
        described = propertyChanged(jobs, objectRef, it->second, property);
    }
    if (described)
        for (const auto& backend : backendsCopy()) backend->virtualEndpointChanged(*described);
    run(jobs);
    return noErr;
}

// The copy lets the caller reuse its list at once, while jobs read theirs later. Packets stamped 0
// share a single clock reading: stamps of 0, 500 and 0 at time 9000 become 9000, 500 and 9000.
std::shared_ptr<const MIDIPacketListBuffer> MIDIServer::stampedCopy(const MIDIPacketList* list) {
    auto packets = MIDIPacketListBuffer::copyOf(list).packets();
    MIDITimeStamp now = 0;
    for (auto& packet : packets) {
        if (packet.timeStamp != 0) continue;
        if (now == 0) now = currentHostTime();
        packet.timeStamp = now;
    }
    return std::make_shared<const MIDIPacketListBuffer>(packets);
}

// Queues one job per matching connection, not per port. The jobs share one immutable list, which
// lives until the last of them is done.
void MIDIServer::deliverToPorts(std::vector<Job>& jobs, MIDIEndpointRef source,
                                const std::shared_ptr<const MIDIPacketListBuffer>& list) const {
    for (const auto& [ref, object] : objects_) {
        if (object.type != kMIDIObjectType_InputPort || !object.read) continue;
        for (const auto& [connected, refCon] : object.connections) {
            if (connected != source) continue;
            jobs.push_back([block = object.read, list, refCon = refCon] {
                if (*block) (*block)(list->list(), refCon);
            });
        }
    }
}

// Checks the port first, then the destination. A destination owned by a local client is served
// through its read callback as a job; one added by a backend is handed to that backend, whose
// status becomes the result.
OSStatus MIDIServer::send(MIDIPortRef portRef, MIDIEndpointRef destination, const MIDIPacketList* list) {
    if (!list) return kMIDIMessageSendErr;
    std::vector<Job> jobs;
    MIDIBackend* backend = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto port = objects_.find(portRef);
        if (port == objects_.end() || port->second.type != kMIDIObjectType_OutputPort) return kMIDIInvalidPort;
        auto it = objects_.find(destination);
        if (it == objects_.end()) return kMIDIUnknownEndpoint;
        if (it->second.type != kMIDIObjectType_Destination) return kMIDIWrongEndpointType;
        if (it->second.owner != 0) {
            if (it->second.read)
                jobs.push_back([block = it->second.read, copy = stampedCopy(list)] {
                    if (*block) (*block)(copy->list(), nullptr);
                });
        } else {
            backend = it->second.backend;
        }
    }
    if (backend) {
        // The backend may go away only through removeBackend, which callers do not race with sends.
        auto copy = stampedCopy(list);
        return backend->send(destination, copy->list());
    }
    run(jobs);
    return noErr;
}

// Takes packets a client sends out of its own source. They go to the connected ports as jobs and
// to the backends directly, on the calling thread.
OSStatus MIDIServer::received(MIDIEndpointRef source, const MIDIPacketList* list) {
    if (!list) return kMIDIMessageSendErr;
    std::vector<Job> jobs;
    // Stamped once up front, so that ports and backends see the same times.
    auto copy = stampedCopy(list);
    {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(source);
        if (it == objects_.end()) return kMIDIUnknownEndpoint;
        if (it->second.type != kMIDIObjectType_Source || it->second.owner == 0) return kMIDIWrongEndpointType;
        deliverToPorts(jobs, source, copy);
    }
    for (const auto& backend : backendsCopy()) backend->virtualSourceReceived(source, copy->list());
    run(jobs);
    return noErr;
}

// Only registers the backend for later changes. Endpoints that exist already are not announced
// here; publishedEndpoints lists them.
void MIDIServer::addBackend(std::shared_ptr<MIDIBackend> backend) {
    std::lock_guard lock(mutex_);
    backends_.push_back(std::move(backend));
}

// The backend leaves the list first, then its endpoints are removed as if it had withdrawn them
// itself. Their refs are collected beforehand because removeExternalEndpoint takes mutex_ for
// each.
void MIDIServer::removeBackend(const std::shared_ptr<MIDIBackend>& backend) {
    std::vector<MIDIEndpointRef> owned;
    {
        std::lock_guard lock(mutex_);
        std::erase(backends_, backend);
        for (const auto& [ref, object] : objects_)
            if (object.backend == backend.get()) owned.push_back(ref);
    }
    for (auto ref : owned) removeExternalEndpoint(ref);
}

// No owner is set, which is what marks the endpoint as external to the other calls. Clients are
// notified, but virtualEndpointChanged is not called, as that is for endpoints of local clients.
MIDIEndpointRef MIDIServer::addExternalEndpoint(MIDIBackend* backend, bool isSource, const std::string& name,
                                                std::optional<MIDIUniqueID> uniqueID) {
    std::vector<Job> jobs;
    MIDIEndpointRef ref = 0;
    {
        std::lock_guard lock(mutex_);
        Object endpoint;
        endpoint.type = isSource ? kMIDIObjectType_Source : kMIDIObjectType_Destination;
        endpoint.backend = backend;
        endpoint.strings[kMIDIPropertyName] = name;
        endpoint.integers[kMIDIPropertyUniqueID] = uniqueID ? *uniqueID : freshUniqueID();
        ref = insert(std::move(endpoint));
        notifyEndpoint(jobs, ref, objects_.at(ref), true);
    }
    run(jobs);
    return ref;
}

void MIDIServer::removeExternalEndpoint(MIDIEndpointRef endpoint) {
    std::vector<Job> jobs;
    {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(endpoint);
        // An unknown ref, a client's own endpoint or an object of another type is ignored without
        // an error.
        if (it == objects_.end() || it->second.owner != 0 || !isEndpoint(it->second.type)) return;
        notifyEndpoint(jobs, endpoint, it->second, false);
        objects_.erase(it);
        // The connections go silently: the backend gets no sourceListened call for the source
        // being removed.
        for (auto& [ref, object] : objects_)
            std::erase_if(object.connections, [&](const auto& c) { return c.first == endpoint; });
    }
    run(jobs);
}

// The counterpart of received for a source that a backend added. The packets go to the connected
// ports only and are not passed on to the backends.
OSStatus MIDIServer::receiveFromExternalSource(MIDIEndpointRef source, const MIDIPacketList* list) {
    if (!list) return kMIDIMessageSendErr;
    std::vector<Job> jobs;
    {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(source);
        if (it == objects_.end()) return kMIDIUnknownEndpoint;
        if (it->second.type != kMIDIObjectType_Source || it->second.owner != 0) return kMIDIWrongEndpointType;
        deliverToPorts(jobs, source, stampedCopy(list));
    }
    run(jobs);
    return noErr;
}

// Lets packets reach a client's destination without an output port. The callback gets a null
// refCon, as it does from send, because a destination has no connection to take one from.
OSStatus MIDIServer::sendToVirtualDestination(MIDIEndpointRef destination, const MIDIPacketList* list) {
    if (!list) return kMIDIMessageSendErr;
    std::vector<Job> jobs;
    {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(destination);
        if (it == objects_.end()) return kMIDIUnknownEndpoint;
        if (it->second.type != kMIDIObjectType_Destination || it->second.owner == 0) return kMIDIWrongEndpointType;
        if (it->second.read)
            jobs.push_back([block = it->second.read, copy = stampedCopy(list)] {
                if (*block) (*block)(copy->list(), nullptr);
            });
    }
    run(jobs);
    return noErr;
}
