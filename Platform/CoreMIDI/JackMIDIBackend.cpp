/*
 * Carries MIDI between the MIDIServer and JACK. Other clients' ports are mirrored as external
 * endpoints by rescan(), and the process's virtual endpoints get JACK ports of their own. Own
 * ports sit in fixed slot tables, changed under mutex_ and read by the process thread through
 * atomics. Incoming events pass from process() through a ring to the input thread, which builds
 * packet lists and calls the server. Outgoing lists are split into events, queued in a second ring
 * and written to port buffers by process(). install() makes a working backend; the constructor
 * alone does not register it.
 */
#include "JackMIDIBackend.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

namespace {

std::mutex currentMutex;
// Held weakly, so this registry does not keep a backend alive.
std::weak_ptr<JackMIDIBackend>& currentBackend() {
    static std::weak_ptr<JackMIDIBackend> backend;
    return backend;
}

// The low 16 bits of a tag are the slot index and the high 16 the slot's generation: slot 3 in
// generation 5 has tag 0x00050003.
constexpr uint32_t kIndexMask = 0xFFFF;

std::vector<std::string> portNames(jack_client_t* client, unsigned long flags) {
    std::vector<std::string> names;
    // JACK returns null when no port matches. The names are copied because the array must go back
    // through jack_free.
    if (const char** list = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags)) {
        for (const char** p = list; *p; ++p) names.emplace_back(*p);
        jack_free(list);
    }
    return names;
}

}  // namespace

// --- Installing ---

JackMIDIBackend::JackMIDIBackend(MIDIServer& server, std::shared_ptr<JackClient> client)
    : server_(server), client_(std::move(client)) {
    // The semaphore has to exist before the thread starts waiting on it.
    sem_init(&inputReady_, 0, 0);
    inputThread_ = std::thread([this] { inputLoop(); });
}

std::shared_ptr<JackMIDIBackend> JackMIDIBackend::install(MIDIServer& server, std::shared_ptr<JackClient> client) {
    if (!client || !client->handle()) return nullptr;
    auto backend = std::make_shared<JackMIDIBackend>(server, client);
    if (!client->addProcessHandler(backend.get())) return nullptr;
    // The backend holds the client, so a strong reference in the client's listener would form a
    // cycle and neither would be destroyed.
    std::weak_ptr<JackMIDIBackend> weak = backend;
    backend->listenerToken_ = client->addListener([weak](JackClientEvent event) {
        if (auto self = weak.lock()) self->onJackEvent(event);
    });
    // Set before the steps below: virtualEndpointChanged() and rescan() return at once while it is
    // false.
    backend->installed_ = true;
    server.addBackend(backend);
    // The process's virtual endpoints made before.
    for (bool sources : {true, false}) {
        for (MIDIEndpointRef ref : server.publishedEndpoints(sources)) {
            VirtualEndpoint endpoint;
            endpoint.ref = ref;
            endpoint.isSource = sources;
            server.stringProperty(ref, kMIDIPropertyName, &endpoint.name);
            server.integerProperty(ref, kMIDIPropertyUniqueID, &endpoint.uniqueID);
            backend->virtualEndpointChanged(endpoint);
        }
    }
    backend->rescan();
    std::lock_guard lock(currentMutex);
    currentBackend() = backend;
    return backend;
}

std::shared_ptr<JackMIDIBackend> JackMIDIBackend::current() {
    std::lock_guard lock(currentMutex);
    // A backend that was uninstalled but is still held by someone counts as none.
    auto backend = currentBackend().lock();
    return backend && backend->installed_ ? backend : nullptr;
}

void JackMIDIBackend::uninstall() {
    // The exchange lets only one caller go on, whether through here or forgetServer(). The input
    // thread runs until stopServerCalls(), but deliverIncoming() drops what it drains once the
    // flag is false.
    if (!installed_.exchange(false)) return;
    server_.removeBackend(shared_from_this());
    std::lock_guard lock(mutex_);
    for (auto& slot : inputs_) closeSlot(slot);
    for (auto& slot : outputs_) closeSlot(slot);
    external_.clear();
    externalNames_.clear();
}

void JackMIDIBackend::forgetServer() {
    // The server is gone and our ports with it: nothing is left to unregister.
    if (!installed_.exchange(false)) return;
    server_.removeBackend(shared_from_this());
    std::lock_guard lock(mutex_);
    for (auto* slots : {&inputs_, &outputs_}) {
        for (auto& slot : *slots) {
            // closeSlot() is bypassed because it waits for a process cycle and releases the port,
            // and both need the JACK server.
            slot.port.store(nullptr);
            slot.tag.store(0);
            slot.endpoint = 0;
            slot.splitter.reset();
        }
    }
    external_.clear();
    externalNames_.clear();
}

// Once this returns, the input thread has been joined and makes no more calls into the server. The
// ports stay until the destructor.
void JackMIDIBackend::serverClosing() {
    installed_ = false;
    stopServerCalls();
}

// May run twice, from serverClosing() and then from the destructor: the token is zeroed and a
// joined thread is no longer joinable. It must not run on the input thread, which cannot join
// itself.
void JackMIDIBackend::stopServerCalls() {
    if (listenerToken_) client_->removeListener(std::exchange(listenerToken_, 0));
    // Set before the post, so the woken thread sees it and leaves its loop.
    stopping_ = true;
    sem_post(&inputReady_);
    if (inputThread_.joinable()) inputThread_.join();
}

JackMIDIBackend::~JackMIDIBackend() {
    stopServerCalls();
    // The handler goes before the ports and the semaphore, since process() uses both.
    client_->removeProcessHandler(this);
    for (auto* slots : {&inputs_, &outputs_})
        for (auto& slot : *slots)
            if (jack_port_t* port = slot.port.exchange(nullptr)) client_->releasePort(port);
    sem_destroy(&inputReady_);
}

void JackMIDIBackend::onJackEvent(JackClientEvent event) {
    if (event == JackClientEvent::portsChanged) rescan();
    else if (event == JackClientEvent::serverShutDown) forgetServer();
}

// --- Other clients' ports ---

MIDIUniqueID JackMIDIBackend::uniqueIDForPortName(const std::string& portName) {
    // The ID depends on the name alone, so a port gets the same hash in every run. The mask keeps
    // it positive, and 0 is replaced by 1.
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : portName) {
        hash ^= c;
        hash *= 16777619u;
    }
    auto id = MIDIUniqueID(hash & 0x7FFFFFFF);
    return id == 0 ? 1 : id;
}

// An ID once given stays with the name, so a port that disappears and returns is known by the same
// ID. rescan() calls this with mutex_ held, which guards uniqueIDs_.
MIDIUniqueID JackMIDIBackend::uniqueIDFor(const std::string& portName) {
    if (auto it = uniqueIDs_.find(portName); it != uniqueIDs_.end()) return it->second;
    // IDs to avoid: those remembered for other port names, present or not, and those of the
    // endpoints the server lists.
    std::vector<MIDIUniqueID> taken;
    for (const auto& [name, id] : uniqueIDs_) taken.push_back(id);
    for (bool sources : {true, false}) {
        for (MIDIEndpointRef ref : sources ? server_.sources() : server_.destinations()) {
            int32_t id = 0;
            if (server_.integerProperty(ref, kMIDIPropertyUniqueID, &id) == noErr) taken.push_back(id);
        }
    }
    // On a clash the next number is tried: 5 goes to 6, and 0x7FFFFFFF wraps to 1, so 0 is never
    // reached.
    MIDIUniqueID id = uniqueIDForPortName(portName);
    while (std::find(taken.begin(), taken.end(), id) != taken.end()) id = id % 0x7FFFFFFF + 1;
    uniqueIDs_[portName] = id;
    return id;
}

void JackMIDIBackend::rescan() {
    // Covers the whole scan. The port list is read before mutex_ is taken, and without this lock
    // an older list could be applied after a newer one.
    std::lock_guard scan(scanMutex_);
    if (!installed_) return;
    jack_client_t* handle = client_->handle();
    if (!handle) return;
    std::map<std::string, bool> present;  // full name: is a source
    for (bool sources : {true, false}) {
        // Directions are JACK's: a port that another client outputs on is a source for us.
        for (const auto& name : portNames(handle, sources ? JackPortIsOutput : JackPortIsInput)) {
            jack_port_t* port = jack_port_by_name(handle, name.c_str());
            // Our own ports are left out, or virtual endpoints would come back as external ones.
            // The lookup is null if the port vanished after the listing.
            if (port && !jack_port_is_mine(handle, port)) present[name] = sources;
        }
    }

    std::lock_guard lock(mutex_);
    for (auto it = external_.begin(); it != external_.end();) {
        auto now = present.find(it->first);
        // A name that now has the other direction counts as gone; it is removed here and added
        // below as a new endpoint.
        if (now != present.end() && now->second == it->second.isSource) {
            reconnectIfDropped(it->first, it->second.ref);
            ++it;
            continue;
        }
        MIDIEndpointRef ref = it->second.ref;
        // A source can only have an input slot and a destination an output slot; trying both
        // tables saves telling them apart.
        if (Slot* slot = slotFor(inputs_, ref)) closeSlot(*slot);
        if (Slot* slot = slotFor(outputs_, ref)) closeSlot(*slot);
        externalNames_.erase(ref);
        it = external_.erase(it);
        server_.removeExternalEndpoint(ref);
    }
    for (const auto& [name, isSource] : present) {
        if (external_.count(name)) continue;
        // Held across the call: a client told of the new source may start listening to it at once.
        MIDIEndpointRef ref = server_.addExternalEndpoint(this, isSource, name, uniqueIDFor(name));
        external_[name] = {ref, isSource};
        externalNames_[ref] = name;
    }
}

void JackMIDIBackend::reconnectIfDropped(const std::string& portName, MIDIEndpointRef ref) {
    // A port unregistered and registered again between two looks (a keyboard replugged, a bridge restarted) is
    // still listed under its name, but JACK dropped its connections with the old port.
    jack_client_t* handle = client_->handle();
    if (!handle) return;
    const auto calls = client_->serverCallLock();
    if (Slot* slot = slotFor(inputs_, ref)) {
        jack_port_t* own = slot->port.load();
        // jack_connect takes the sending port first, so the arguments are swapped for outputs
        // below. A failure is not reported; the next rescan tries again.
        if (!jack_port_connected_to(own, portName.c_str())) jack_connect(handle, portName.c_str(), jack_port_name(own));
    }
    if (Slot* slot = slotFor(outputs_, ref)) {
        jack_port_t* own = slot->port.load();
        if (!jack_port_connected_to(own, portName.c_str())) jack_connect(handle, jack_port_name(own), portName.c_str());
    }
}

// --- Own ports ---

template <std::size_t N>
JackMIDIBackend::Slot* JackMIDIBackend::slotFor(Slots<N>& slots, MIDIEndpointRef endpoint) {
    // Callers hold mutex_. A slot is in use only while it has a port, so an endpoint left in a
    // free slot is not matched.
    for (auto& slot : slots)
        if (slot.endpoint == endpoint && slot.port.load()) return &slot;
    return nullptr;
}

std::string JackMIDIBackend::uniqueShortName(const std::string& wanted, bool isInput) const {
    jack_client_t* handle = client_->handle();
    std::string base = wanted.empty() ? std::string(isInput ? "in" : "out") : wanted;
    std::replace(base.begin(), base.end(), ':', '/');  // the first colon parts client and port
    // The full name is client, colon and port, with one byte for the terminator. The 8 spare
    // characters leave room for a suffix such as " out 999".
    std::size_t limit = std::size_t(jack_port_name_size()) - 1 - client_->name().size() - 1 - 8;
    if (base.size() > limit) base.resize(limit);
    auto taken = [&](const std::string& candidate) {
        // Without a JACK handle every name counts as free.
        return handle && jack_port_by_name(handle, (client_->name() + ":" + candidate).c_str()) != nullptr;
    };
    // A taken "Piano" is tried as "Piano in", then "Piano in 2", "Piano in 3" and so on.
    if (!taken(base)) return base;
    std::string marked = base + (isInput ? " in" : " out");
    if (!taken(marked)) return marked;
    for (int n = 2;; ++n)
        if (std::string numbered = marked + " " + std::to_string(n); !taken(numbered)) return numbered;
}

template <std::size_t N>
JackMIDIBackend::Slot* JackMIDIBackend::openSlot(Slots<N>& slots, bool isInput, MIDIEndpointRef endpoint,
                                                 bool forVirtual, const std::string& endpointName,
                                                 const std::string& shortName) {
    jack_client_t* handle = client_->handle();
    if (!handle) return nullptr;
    // The tables do not grow; when all slots are taken the endpoint goes without a port.
    auto free = std::find_if(slots.begin(), slots.end(), [](const Slot& slot) { return !slot.port.load(); });
    if (free == slots.end()) return nullptr;
    const auto calls = client_->serverCallLock();
    jack_port_t* port = client_->registerPort(uniqueShortName(shortName, isInput), JACK_DEFAULT_MIDI_TYPE,
                                              isInput ? JackPortIsInput : JackPortIsOutput);
    if (!port) return nullptr;
    // Wraps within 16 bits and skips 0, so the tag of an open slot never equals 0, the mark of a
    // closed one.
    generation_ = (generation_ + 1) & 0xFFFF;
    if (generation_ == 0) generation_ = 1;
    Slot& slot = *free;
    slot.endpoint = endpoint;
    slot.forVirtualEndpoint = forVirtual;
    slot.name = endpointName;
    // Only outputs are fed packet lists. The size limit matches what one entry of the outgoing
    // ring can hold.
    slot.splitter = isInput ? nullptr : std::make_unique<MIDIMessageSplitter>(outgoing_.largestEvent());
    slot.tag.store(uint32_t(free - slots.begin()) | generation_ << 16);
    slot.port.store(port);  // published last: the process thread reads the port, then the tag
    return &slot;
}

void JackMIDIBackend::closeSlot(Slot& slot) {
    jack_port_t* port = slot.port.exchange(nullptr);
    slot.tag.store(0);  // events of the old port still in a ring no longer match a slot
    slot.endpoint = 0;
    slot.splitter.reset();
    slot.name.clear();
    if (!port) return;
    // A cycle already running may have loaded the port before the exchange above, so the port is
    // released only after that cycle ends.
    client_->waitForProcessCycleEnd();
    client_->releasePort(port);
}

std::string JackMIDIBackend::portName(MIDIEndpointRef endpoint) const {
    std::lock_guard lock(mutex_);
    for (const auto* slots : {&inputs_, &outputs_})
        for (const auto& slot : *slots)
            if (slot.endpoint == endpoint)
                if (jack_port_t* port = slot.port.load()) return jack_port_name(port);
    return {};
}

uint64_t JackMIDIBackend::droppedIncoming() const { return incoming_.dropped(); }
// Events are lost either at a full ring or at a full port buffer; the two counts are added.
uint64_t JackMIDIBackend::droppedOutgoing() const { return outgoing_.dropped() + droppedAtPorts_.load(); }

void JackMIDIBackend::virtualEndpointChanged(const VirtualEndpoint& endpoint) {
    std::lock_guard lock(mutex_);
    if (!installed_) return;
    // A virtual source sends to JACK and so has an output port; a virtual destination has an input
    // port.
    Slot* slot = endpoint.isSource ? slotFor(outputs_, endpoint.ref) : slotFor(inputs_, endpoint.ref);
    // An endpoint turned private loses its port. If it is reported public again, the missing slot
    // makes the code below open a new one.
    if (endpoint.isPrivate) {
        if (slot) closeSlot(*slot);
        return;
    }
    if (!slot) {
        if (endpoint.isSource) openSlot(outputs_, false, endpoint.ref, true, endpoint.name, endpoint.name);
        else openSlot(inputs_, true, endpoint.ref, true, endpoint.name, endpoint.name);
        return;
    }
    // The slot keeps the endpoint's name, not the JACK short name, which may carry a suffix or be
    // cut.
    if (slot->name == endpoint.name) return;
    jack_client_t* handle = client_->handle();
    std::string shortName = uniqueShortName(endpoint.name, !endpoint.isSource);
    const auto calls = client_->serverCallLock();
    // The name is stored only if the rename worked, so a later report tries again.
    if (handle && jack_port_rename(handle, slot->port.load(), shortName.c_str()) == 0) slot->name = endpoint.name;
}

void JackMIDIBackend::virtualEndpointDisposed(MIDIEndpointRef endpoint) {
    std::lock_guard lock(mutex_);
    if (Slot* slot = slotFor(inputs_, endpoint)) closeSlot(*slot);
    if (Slot* slot = slotFor(outputs_, endpoint)) closeSlot(*slot);
}

void JackMIDIBackend::sourceListened(MIDIEndpointRef source, bool listened) {
    std::lock_guard lock(mutex_);
    auto name = externalNames_.find(source);
    // Only external sources need a port for listening; other refs are ignored.
    if (name == externalNames_.end()) return;
    Slot* slot = slotFor(inputs_, source);
    if (!listened) {
        if (slot) closeSlot(*slot);
        return;
    }
    if (slot) return;
    slot = openSlot(inputs_, true, source, false, name->second, "from " + name->second);
    jack_client_t* handle = client_->handle();
    if (!slot) return;
    const bool connected = handle && [&] {
        const auto calls = client_->serverCallLock();
        return jack_connect(handle, name->second.c_str(), jack_port_name(slot->port.load())) == 0;
    }();
    // A slot without a connection would make the next call return early, so it is closed to allow
    // another try.
    if (!connected) closeSlot(*slot);
    else waitForConnection();
}

void JackMIDIBackend::waitForConnection() const {
    // The cycle under way may have begun before the connection, hence two increments: from 100 it
    // waits for 102. The deadline ends the wait if cycles stop. Callers hold mutex_, which
    // process() never takes, so the count can still advance.
    uint64_t start = cycles_.load();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (cycles_.load() < start + 2 && client_->alive() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
}

// --- Sending ---

bool JackMIDIBackend::pushOutgoing(Slot& slot, const MIDIPacketList* list) {
    MIDITimeStamp latest = MIDIServer::currentHostTime() + kLongestScheduleAhead;
    bool kept = true;
    slot.splitter->feed(list, [&](MIDITimeStamp time, const Byte* bytes, std::size_t size) {
        // Time 0 becomes 1, which is long past and so goes out in the next cycle. The upper bound
        // matters because the ring is read in order: an event far ahead would hold up everything
        // behind it, for every port.
        time = std::clamp<MIDITimeStamp>(time, 1, latest);
        // One refused event makes the result false, but the rest of the list is still queued.
        if (!outgoing_.push(slot.tag.load(), time, bytes, size)) kept = false;
    });
    return kept;
}

OSStatus JackMIDIBackend::send(MIDIEndpointRef destination, const MIDIPacketList* list) {
    if (!list) return kMIDIMessageSendErr;
    std::lock_guard lock(mutex_);
    auto name = externalNames_.find(destination);
    if (name == externalNames_.end()) return kMIDIUnknownEndpoint;
    // The port is opened on the first send and kept for later ones; rescan() closes it when the
    // destination disappears.
    Slot* slot = slotFor(outputs_, destination);
    if (!slot) {
        slot = openSlot(outputs_, false, destination, false, name->second, "to " + name->second);
        if (!slot) return kMIDIMessageSendErr;
        jack_client_t* handle = client_->handle();
        const bool connected = handle && [&] {
            const auto calls = client_->serverCallLock();
            return jack_connect(handle, jack_port_name(slot->port.load()), name->second.c_str()) == 0;
        }();
        if (!connected) {
            closeSlot(*slot);
            return kMIDIMessageSendErr;
        }
        waitForConnection();  // else the first messages could leave before the connection is in place
    }
    return pushOutgoing(*slot, list) ? noErr : kMIDIMessageSendErr;
}

void JackMIDIBackend::virtualSourceReceived(MIDIEndpointRef source, const MIDIPacketList* list) {
    if (!list) return;
    std::lock_guard lock(mutex_);
    // A source without a slot, for example a private one, sends nothing to JACK.
    if (Slot* slot = slotFor(outputs_, source)) pushOutgoing(*slot, list);
}

// --- Process thread: no allocation, lock, logging or I/O ---

void JackMIDIBackend::process(jack_nframes_t frames) noexcept {
    jack_client_t* handle = client_->handle();
    if (!handle) return;
    cycles_.fetch_add(1, std::memory_order_relaxed);
    const JackCycleClock& clock = client_->cycleClock();

    bool received = false;
    for (auto& slot : inputs_) {
        // Acquire pairs with the store in openSlot(), so a port seen here comes with its tag. If
        // the slot closes in between, the tag may read 0 and delivery drops the event.
        jack_port_t* port = slot.port.load(std::memory_order_acquire);
        if (!port) continue;
        uint32_t tag = slot.tag.load(std::memory_order_relaxed);
        void* buffer = jack_port_get_buffer(port, frames);
        uint32_t count = buffer ? jack_midi_get_event_count(buffer) : 0;
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || !event.buffer) continue;
            // The ring refuses (and counts) what does not fit: the copy is bounded by both sizes.
            incoming_.push(tag, clock.hostTime(event.time), event.buffer, event.size);
            received = true;
        }
    }
    // One post per cycle is enough, since the input thread empties the whole ring each time it
    // wakes.
    if (received) sem_post(&inputReady_);

    // Buffers and tags are read once, so the sending loop works on one view of the ports even if a
    // slot changes during the cycle.
    std::array<void*, kOutputSlots> buffers{};
    std::array<uint32_t, kOutputSlots> tags{};
    std::array<jack_nframes_t, kOutputSlots> lastFrame{};
    for (std::size_t i = 0; i < kOutputSlots; ++i) {
        jack_port_t* port = outputs_[i].port.load(std::memory_order_acquire);
        if (!port) continue;
        tags[i] = outputs_[i].tag.load(std::memory_order_relaxed);
        buffers[i] = jack_port_get_buffer(port, frames);
        // JACK does not empty output buffers itself; without this, events of an earlier cycle
        // could go out again.
        if (buffers[i]) jack_midi_clear_buffer(buffers[i]);
    }
    MIDIEventRing::Header header;
    while (outgoing_.front(header)) {
        std::size_t index = header.tag & kIndexMask;
        // The full tag is compared, so an event queued for a closed port is not sent on a new port
        // in the same slot.
        if (index >= kOutputSlots || !buffers[index] || tags[index] != header.tag) {
            outgoing_.discard();  // its port is gone
            continue;
        }
        // In a 256-frame cycle, offset 300 has to wait, while a negative offset means the event is
        // late and goes out at frame 0.
        const int64_t offset = clock.frameOffset(header.time);
        if (offset >= int64_t(frames)) break;  // due in a later cycle; what follows waits behind it
        // JACK refuses events that go back in time within a buffer: after one at frame 40, an
        // event due at 25 is written at 40.
        jack_nframes_t at = std::max(jack_nframes_t(std::max<int64_t>(offset, 0)), lastFrame[index]);
        jack_midi_data_t* into = jack_midi_event_reserve(buffers[index], at, header.size);
        if (!into) {
            // A full port buffer loses the event. Left at the front of the ring, it would be met
            // again on each pass and block the other ports.
            outgoing_.discard();
            droppedAtPorts_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        // The bytes go straight from the ring into the space reserved in the port buffer.
        outgoing_.pop(into, header.size);
        lastFrame[index] = at;
    }
}

// --- Incoming delivery, on the backend's own thread ---

std::vector<std::pair<uint32_t, MIDIPacketListBuffer>> JackMIDIBackend::drainIntoPacketLists(MIDIEventRing& ring) {
    // Neighbouring events with the same tag share a list. Tags A, A, B, A give three lists, which
    // keeps the order of arrival across ports.
    std::vector<std::pair<uint32_t, MIDIPacketListBuffer>> lists;
    MIDIEventRing::Header header;
    std::vector<Byte> bytes;
    while (ring.front(header)) {
        bytes.resize(header.size);
        bytes.resize(ring.pop(bytes.data(), bytes.size()));
        if (lists.empty() || lists.back().first != header.tag) lists.emplace_back(header.tag, MIDIPacketListBuffer());
        // Time 0 stands for "now" in a packet, so it is replaced by the smallest real time.
        lists.back().second.add(header.time == 0 ? 1 : header.time, bytes);
    }
    return lists;
}

void JackMIDIBackend::inputLoop() {
    for (;;) {
        // A signal can interrupt the wait without a post, so only that case is retried.
        while (sem_wait(&inputReady_) != 0 && errno == EINTR) {
        }
        // Checked before delivering, so events still queued at shutdown do not reach the server.
        if (stopping_) return;
        deliverIncoming();
    }
}

void JackMIDIBackend::deliverIncoming() {
    for (auto& [tag, list] : drainIntoPacketLists(incoming_)) {
        MIDIEndpointRef endpoint = 0;
        bool toVirtual = false;
        {
            std::lock_guard lock(mutex_);
            std::size_t index = tag & kIndexMask;
            // An event may outlive its port in the ring. The tag comparison drops it if the slot
            // was closed or reused since.
            if (index < kInputSlots && inputs_[index].port.load() && inputs_[index].tag.load() == tag) {
                endpoint = inputs_[index].endpoint;
                toVirtual = inputs_[index].forVirtualEndpoint;
            }
        }
        // mutex_ is released by now, so a receiver that answers by sending can enter send()
        // without finding the lock held by this thread.
        if (!endpoint || !installed_) continue;
        if (toVirtual) server_.sendToVirtualDestination(endpoint, list.list());
        else server_.receiveFromExternalSource(endpoint, list.list());
    }
}
