/*
 * Runs a shared MIDI hub that enables the network session, creates the system MIDI client and
 * passes its notifications on to listeners. One mutex guards the client, ports, endpoints, port
 * name, policy, listeners and transformers. The getters return copies, so callers work on a
 * snapshot outside the lock.
 */
#include "SXMIDI.h"

#include "SXLog.h"

std::shared_ptr<SXMIDI> SXMIDI::shared() {
    // A function-local static is built once, even when several threads make the first call
    // together.
    static const std::shared_ptr<SXMIDI> hub = make();
    return hub;
}

std::shared_ptr<SXMIDI> SXMIDI::make() {
    std::shared_ptr<SXMIDI> hub(new SXMIDI());
    // This cannot move into the constructor: initialize calls weak_from_this, which gives an empty
    // pointer until a shared_ptr owns the object, and the notifications would then reach nobody.
    hub->initialize();
    return hub;
}

SXMIDI::~SXMIDI() = default;

void SXMIDI::initialize() {
    SXLogTo(SXSettings::midi(), OSLogType::info, "Initializing MIDI");
    auto session = MIDINetworkSession::defaultSession();
    session->setEnabled(true);
    session->setConnectionPolicy(networkConnectionPolicy());
    // An existing client is kept, so a repeated call sets up the session again without creating a
    // second client.
    if (client() != 0) return;
    MIDIClientRef created = 0;
    // The block holds the hub weakly, so it does not extend the hub's life, and a notification
    // that comes after the hub is gone is dropped.
    std::weak_ptr<SXMIDI> weak = weak_from_this();
    OSStatus status = MIDIClientCreateWithBlock(clientName, &created, [weak](const MIDINotification* message) {
        if (auto hub = weak.lock()) hub->notify(message);
    });
    // On failure the client stays 0, so a later call to initialize can try again.
    if (status != noErr) {
        SXLogTo(SXSettings::midi(), OSLogType::error, "Error creating MIDI client: " + std::to_string(status));
        return;
    }
    setClient(created);
}

void SXMIDI::notify(const MIDINotification* message) {
    if (!message) return;
    // The lock is released before a listener runs, so a listener may add or remove listeners from
    // its callback. Such changes count from the next notification, and the copied pointers keep a
    // removed listener alive until this loop ends.
    auto snapshot = listeners();
    for (const auto& listener : snapshot) {
        switch (message->messageID) {
            case kMIDIMsgSetupChanged:
                listener->receivedMIDISetupChange();
                break;
            case kMIDIMsgPropertyChanged:
                // The message ID says which structure the message really is, so this cast is valid
                // in this case only.
                listener->receivedMIDIPropertyChange(*static_cast<const MIDIObjectPropertyChangeNotification*>(message));
                break;
            default:
                listener->receivedMIDINotification(*message);
                break;
        }
    }
}

MIDIClientRef SXMIDI::client() const {
    std::lock_guard lock(mutex_);
    return client_;
}
void SXMIDI::setClient(MIDIClientRef client) {
    std::lock_guard lock(mutex_);
    client_ = client;
}
std::map<MIDIUniqueID, MIDIPortRef> SXMIDI::inputPorts() const {
    std::lock_guard lock(mutex_);
    return inputPorts_;
}
MIDIEndpointRef SXMIDI::virtualInput() const {
    std::lock_guard lock(mutex_);
    return virtualInput_;
}
MIDIPortRef SXMIDI::outputPort() const {
    std::lock_guard lock(mutex_);
    return outputPort_;
}
MIDIEndpointRef SXMIDI::virtualOutput() const {
    std::lock_guard lock(mutex_);
    return virtualOutput_;
}
std::string SXMIDI::outputPortName() const {
    std::lock_guard lock(mutex_);
    return outputPortName_;
}
void SXMIDI::setOutputPortName(std::string name) {
    std::lock_guard lock(mutex_);
    outputPortName_ = std::move(name);
}
std::map<MIDIUniqueID, MIDIEndpointRef> SXMIDI::endpoints() const {
    std::lock_guard lock(mutex_);
    return endpoints_;
}
std::vector<std::shared_ptr<SXMIDIListener>> SXMIDI::listeners() const {
    std::lock_guard lock(mutex_);
    return listeners_;
}
std::vector<std::shared_ptr<SXMIDITransformer>> SXMIDI::transformers() const {
    std::lock_guard lock(mutex_);
    return transformers_;
}

MIDINetworkConnectionPolicy SXMIDI::networkConnectionPolicy() const {
    std::lock_guard lock(mutex_);
    return networkConnectionPolicy_;
}

void SXMIDI::setNetworkConnectionPolicy(MIDINetworkConnectionPolicy policy) {
    {
        std::lock_guard lock(mutex_);
        networkConnectionPolicy_ = policy;
    }
    // The session is called after the lock is released; initialize applies the stored policy to
    // the session again.
    MIDINetworkSession::defaultSession()->setConnectionPolicy(policy);
}

void SXMIDI::addListener(std::shared_ptr<SXMIDIListener> listener) {
    if (!listener) return;
    std::lock_guard lock(mutex_);
    // Duplicates are not filtered: a listener added twice is called twice for each notification.
    listeners_.push_back(std::move(listener));
}

void SXMIDI::removeListener(const std::shared_ptr<SXMIDIListener>& listener) {
    if (!listener) return;
    std::lock_guard lock(mutex_);
    // Entries are matched by their own isEqualTo, not by pointer, and all that match go,
    // duplicates included. The comparison runs while the lock is held.
    std::erase_if(listeners_, [&](const auto& entry) { return entry->isEqualTo(*listener); });
}

void SXMIDI::clearListeners() {
    std::lock_guard lock(mutex_);
    listeners_.clear();
}

void SXMIDI::addTransformer(std::shared_ptr<SXMIDITransformer> transformer) {
    if (!transformer) return;
    std::lock_guard lock(mutex_);
    transformers_.push_back(std::move(transformer));
}

void SXMIDI::removeTransformer(const std::shared_ptr<SXMIDITransformer>& transformer) {
    if (!transformer) return;
    std::lock_guard lock(mutex_);
    // As with listeners, all entries that report themselves equal are removed, not just the first.
    std::erase_if(transformers_, [&](const auto& entry) { return entry->isEqualTo(*transformer); });
}

void SXMIDI::clearTransformers() {
    std::lock_guard lock(mutex_);
    // This drops the hub's own references; a copy taken earlier through transformers() still holds
    // its entries.
    transformers_.clear();
}
