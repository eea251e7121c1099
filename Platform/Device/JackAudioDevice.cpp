#include "JackAudioDevice.h"

#include "NullAudioDevice.h"
#include "OSStatusError.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace {

// Devices after the first on one client prefix their port names so that they stay unique.
std::atomic<int> devicesMade{0};

std::string clientOf(const std::string& port) { return port.substr(0, port.find(':')); }

std::function<void()>& afterFirstLookHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

std::shared_ptr<JackAudioDevice> JackAudioDevice::make(std::shared_ptr<JackClient> client, uint32_t outputChannels,
                                                       uint32_t inputChannels) {
    if (!client || !client->alive() || outputChannels > kMaxChannels || inputChannels > kMaxChannels) return nullptr;
    std::shared_ptr<JackAudioDevice> device(new JackAudioDevice(client, outputChannels, inputChannels));
    device->listenTo(client);
    return device;
}

std::shared_ptr<JackAudioDevice> JackAudioDevice::makeOnSharedClient() {
    if (!JackClient::serverConnectionsAllowed()) return nullptr;
    // Made waiting, silent on the null device's clock, and following the shared client; when the first look found
    // no server it looks once more after it began to follow: a server that started in between is still found.
    auto client = JackClient::shared();
    if (const auto& hook = afterFirstLookHook()) hook();
    std::shared_ptr<JackAudioDevice> device(new JackAudioDevice(nullptr, 2, 2));
    device->standIn_ = std::make_unique<NullAudioDevice>();
    device->lost_ = true;
    std::weak_ptr<JackAudioDevice> weak = device;
    device->returnListener_ = JackClient::addServerReturnListener([weak](const std::shared_ptr<JackClient>& client) {
        if (auto self = weak.lock()) self->rejoin(client);
    });
    if (!client || !client->alive()) client = JackClient::shared();
    if (client && client->alive()) device->joinAtOnce(client);
    return device;
}

void JackAudioDevice::setAfterFirstLookForTesting(std::function<void()> hook) {
    afterFirstLookHook() = std::move(hook);
}

void JackAudioDevice::listenTo(const std::shared_ptr<JackClient>& client) {
    std::weak_ptr<JackAudioDevice> weak = weak_from_this();
    listener_ = client->addListener([weak](JackClientEvent event) {
        if (auto self = weak.lock()) self->clientEvent(event);
    });
    client->addProcessHandler(this);
}

std::shared_ptr<JackClient> JackAudioDevice::jackClient() const {
    std::lock_guard lock(clientMutex_);
    return client_;
}

bool JackAudioDevice::hasServer() const {
    const auto client = jackClient();
    return client && client->alive();
}

double JackAudioDevice::sampleRate() const {
    const auto client = jackClient();
    return client ? client->sampleRate() : standIn_->sampleRate();
}

uint32_t JackAudioDevice::bufferSize() const {
    const auto client = jackClient();
    return client ? client->bufferSize() : standIn_->bufferSize();
}

void JackAudioDevice::joinAtOnce(const std::shared_ptr<JackClient>& client) {
    rejoin(client);  // unless the server watch was quicker
    std::lock_guard lock(mutex_);
    lost_ = false;  // found as it was made, never started yet: its first start is no return
}

void JackAudioDevice::rejoin(const std::shared_ptr<JackClient>& client) {
    std::lock_guard joining(joining_);  // the server watch's call and the maker's own look may meet
    const auto old = jackClient();
    if (old == client || (old && old->alive())) return;
    // The old client is dead: its ports went with its server. Once a shutdown it may still be telling is over, it
    // calls nothing here any more.
    if (old) {
        old->removeListener(listener_);
        old->removeProcessHandler(this);
    }
    {
        std::lock_guard lock(mutex_);
        if (standIn_ && standIn_->isRunning()) {
            // Stopped as a device whose server went away stops: the next start plays on the server.
            standIn_->stop();
            running_.store(false);
        }
        outputs_.clear();
        inputs_.clear();
        systemPorts_ = client->ports(JackPortIsPhysical);
        std::lock_guard swap(clientMutex_);
        client_ = client;
    }
    listenTo(client);
    notify(AudioDeviceEvent::configurationChanged);
}

JackAudioDevice::JackAudioDevice(std::shared_ptr<JackClient> client, uint32_t outputChannels, uint32_t inputChannels)
    : client_(std::move(client)), outputChannels_(outputChannels), inputChannels_(inputChannels) {
    int index = devicesMade.fetch_add(1);
    if (index > 0) portPrefix_ = "device" + std::to_string(index + 1) + "_";
    std::lock_guard lock(mutex_);
    if (client_) systemPorts_ = client_->ports(JackPortIsPhysical);
}

JackAudioDevice::~JackAudioDevice() {
    if (returnListener_) JackClient::removeServerReturnListener(returnListener_);
    if (standIn_) standIn_->stop();
    if (!client_) return;
    client_->removeListener(listener_);
    running_ = false;
    client_->removeProcessHandler(this);
    for (auto* port : outputs_) client_->releasePort(port);
    for (auto* port : inputs_) client_->releasePort(port);
}

std::string JackAudioDevice::name() const {
    const auto client = jackClient();
    return client ? "JACK (" + client->serverName() + ")" : "JACK (no server yet)";
}

void JackAudioDevice::setInputEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    inputEnabled_ = enabled;
}

// --- Ports ---

void JackAudioDevice::registerPorts() {
    const auto client = jackClient();
    jack_client_t* handle = client->handle();
    const auto calls = client->serverCallLock();
    auto connectAll = [&](const std::vector<jack_port_t*>& own, unsigned long systemFlags, bool ownIsSource) {
        auto system = client->ports(JackPortIsPhysical | systemFlags);
        for (std::size_t i = 0; i < own.size() && i < system.size(); ++i) {
            const char* mine = jack_port_name(own[i]);
            if (ownIsSource)
                jack_connect(handle, mine, system[i].c_str());
            else
                jack_connect(handle, system[i].c_str(), mine);
        }
    };
    auto add = [&](std::vector<jack_port_t*>& list, uint32_t count, const char* stem, unsigned long flags) {
        std::vector<jack_port_t*> added;
        while (list.size() < count) {
            std::string portName = portPrefix_ + stem + std::to_string(list.size() + 1);
            jack_port_t* port = client->registerPort(portName, JACK_DEFAULT_AUDIO_TYPE, flags);
            if (!port) throw OSStatusError(kAudioUnitErr_FailedInitialization, "JACK refused to register port " + portName);
            list.push_back(port);
            added.push_back(port);
        }
        return added;
    };
    // Only ports made now are connected: connections the user changed since are left as they are.
    auto newOutputs = add(outputs_, outputChannels_, "output_", JackPortIsOutput);
    if (!newOutputs.empty() && newOutputs.size() == outputs_.size()) connectAll(outputs_, JackPortIsInput, true);
    if (inputEnabled_) {
        auto newInputs = add(inputs_, inputChannels_, "input_", JackPortIsInput);
        if (!newInputs.empty() && newInputs.size() == inputs_.size()) connectAll(inputs_, JackPortIsOutput, false);
    }
    // The process thread reads the handles below the live counts: only the new ones are written.
    for (std::size_t i = outputs_.size() - newOutputs.size(); i < outputs_.size(); ++i) outputHandles_[i] = outputs_[i];
    for (std::size_t i = liveInputs_.load(); i < inputs_.size(); ++i) inputHandles_[i] = inputs_[i];
}

std::vector<std::string> JackAudioDevice::outputPortNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (auto* port : outputs_) names.emplace_back(jack_port_name(port));
    return names;
}

std::vector<std::string> JackAudioDevice::inputPortNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (auto* port : inputs_) names.emplace_back(jack_port_name(port));
    return names;
}

uint32_t JackAudioDevice::requestBufferSize(uint32_t frames) {
    const auto client = jackClient();
    jack_client_t* handle = client ? client->handle() : nullptr;
    if (!handle) return bufferSize();
    // A refusal leaves the period as it was; either way the server tells what is in force (our cached size
    // follows only once the client's worker has heard of the change).
    if (frames > 0) {
        const auto calls = client->serverCallLock();
        jack_set_buffer_size(handle, frames);
    }
    return jack_get_buffer_size(handle);
}

// --- Running ---

void JackAudioDevice::start(RenderCallback callback) {
    {
        std::lock_guard lock(mutex_);
        if (running_) return;
        const auto client = jackClient();
        if (!client) {
            standIn_->start(std::move(callback));
            running_.store(true);
            return;
        }
        if (!client->alive()) throw OSStatusError(kAudioUnitErr_CannotDoInCurrentContext, "the JACK server is gone");
        registerPorts();
        callback_ = std::move(callback);
        liveOutputs_.store(uint32_t(outputs_.size()));
        liveInputs_.store(inputEnabled_ ? uint32_t(inputs_.size()) : 0);
        running_.store(true);  // publishes callback_ and the handles to the process thread
        if (!std::exchange(lost_, false)) return;
    }
    notify(AudioDeviceEvent::restarted);
}

void JackAudioDevice::stop() {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    running_.store(false);
    if (const auto client = jackClient()) client->waitForProcessCycleEnd();
    else standIn_->stop();
}

void JackAudioDevice::process(jack_nframes_t frames) noexcept {
    // Acquiring the counts makes the handles written before them (registerPorts) visible here.
    uint32_t outs = liveOutputs_.load(std::memory_order_acquire);
    float* out[kMaxChannels];
    for (uint32_t c = 0; c < outs; ++c) out[c] = static_cast<float*>(jack_port_get_buffer(outputHandles_[c], frames));
    if (!running_.load()) {
        for (uint32_t c = 0; c < outs; ++c) std::memset(out[c], 0, frames * sizeof(float));
        return;
    }
    uint32_t ins = liveInputs_.load(std::memory_order_acquire);
    const float* in[kMaxChannels];
    for (uint32_t c = 0; c < ins; ++c)
        in[c] = static_cast<const float*>(jack_port_get_buffer(inputHandles_[c], frames));
    callback_(client_->cycleClock().cycleHostTime(), frames, ins ? in : nullptr, ins, out, outs);
}

// --- Events (worker thread) ---

void JackAudioDevice::stopOnItsOwn(AudioDeviceEvent event) {
    {
        std::lock_guard lock(mutex_);
        running_.store(false);
        lost_ = true;
        const auto client = jackClient();
        client->waitForProcessCycleEnd();
        if (!client->alive()) {
            // The ports went with the server: a process thread of a client to come must not reach them.
            liveOutputs_.store(0);
            liveInputs_.store(0);
        }
    }
    notify(event);
}

void JackAudioDevice::clientEvent(JackClientEvent event) {
    switch (event) {
        case JackClientEvent::serverShutDown:
        case JackClientEvent::sampleRateChanged:
            stopOnItsOwn(AudioDeviceEvent::configurationChanged);
            return;
        case JackClientEvent::bufferSizeChanged:
            return;  // the engine renders any cycle length in pieces: playing on is better than stopping
        case JackClientEvent::portsChanged: break;
    }
    auto now = jackClient()->ports(JackPortIsPhysical);
    std::vector<std::string> before;
    {
        std::lock_guard lock(mutex_);
        before = std::exchange(systemPorts_, now);
    }
    bool added = std::any_of(now.begin(), now.end(), [&](auto& p) { return std::find(before.begin(), before.end(), p) == before.end(); });
    bool removed = std::any_of(before.begin(), before.end(), [&](auto& p) { return std::find(now.begin(), now.end(), p) == now.end(); });
    if (removed) notify(AudioDeviceEvent::routeChanged, int(AudioDeviceRouteChangeReason::oldDeviceUnavailable));
    if (added) notify(AudioDeviceEvent::routeChanged, int(AudioDeviceRouteChangeReason::newDeviceAvailable));
}

// --- Route ---

std::vector<AudioDevicePort> JackAudioDevice::route(bool output) const {
    // The system ports the device's own ports are connected to; before the first start, the ones a
    // start would connect to.
    std::vector<std::string> channels;
    const auto client = jackClient();
    jack_client_t* handle = client ? client->handle() : nullptr;
    if (!handle) return {};
    {
        std::lock_guard lock(mutex_);
        const auto& own = output ? outputs_ : inputs_;
        for (auto* port : own)
            if (const char** connections = jack_port_get_all_connections(handle, port)) {
                for (const char** c = connections; *c; ++c) {
                    jack_port_t* other = jack_port_by_name(handle, *c);
                    if (other && (jack_port_flags(other) & JackPortIsPhysical)) channels.emplace_back(*c);
                }
                jack_free(connections);
            }
        if (own.empty()) {
            auto system = client->ports(JackPortIsPhysical | (output ? JackPortIsInput : JackPortIsOutput));
            uint32_t count = output ? outputChannels_ : (inputEnabled_ ? inputChannels_ : uint32_t(system.size()));
            if (system.size() > count) system.resize(count);
            channels = system;
        }
    }
    std::map<std::string, AudioDevicePort> byClient;
    std::vector<std::string> order;
    for (auto& channel : channels) {
        std::string owner = clientOf(channel);
        auto [it, fresh] = byClient.try_emplace(owner);
        if (fresh) {
            order.push_back(owner);
            it->second.type = output ? "LineOut" : "LineIn";
            it->second.name = owner;
            it->second.uid = owner + (output ? ":playback" : ":capture");
        }
        if (std::find(it->second.channels.begin(), it->second.channels.end(), channel) == it->second.channels.end())
            it->second.channels.push_back(channel);
    }
    std::vector<AudioDevicePort> ports;
    for (auto& owner : order) ports.push_back(byClient[owner]);
    return ports;
}

std::vector<AudioDevicePort> JackAudioDevice::outputPorts() const { return route(true); }
std::vector<AudioDevicePort> JackAudioDevice::inputPorts() const { return route(false); }
