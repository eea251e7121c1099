#include "JackClient.h"

#include "JackServerWatch.h"

#include <chrono>
#include <cstdlib>
#include <errno.h>
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

std::atomic<bool> connectionsAllowed{true};
std::mutex sharedMutex;
bool sharedJackClientClosed = false;  // the process is ending: no shared client any more
std::weak_ptr<JackClient>& sharedClient() {
    static std::weak_ptr<JackClient> client;
    return client;
}

// libjack prints connection failures and other chatter to stderr; a program probing for a server
// must stay quiet when there is none.
void silence(const char*) {}

// Set on a worker thread whose client was destroyed on it: the thread then touches nothing of it again.
thread_local bool jackWorkerOutlivedItsClient = false;

std::string defaultClientName() {
    std::string name = program_invocation_short_name ? program_invocation_short_name : "Subhowl";
    if (name.empty()) name = "Subhowl";
    std::size_t limit = std::size_t(jack_client_name_size()) - 1;
    return name.size() > limit ? name.substr(0, limit) : name;
}

}  // namespace

std::shared_ptr<JackClient> JackClient::shared() {
    std::shared_ptr<JackClient> dead;
    {
        std::lock_guard lock(sharedMutex);
        if (sharedJackClientClosed) return nullptr;
        dead = sharedClient().lock();
        if (dead && dead->alive()) return dead;
    }
    // libjack keeps one view of the server for all of a process's clients, made as the first opens and dropped as
    // the last closes: a client of a server that went away must be closed before one of another server can work.
    // (Outside the lock: its worker, which may be closing in, takes it.)
    if (dead && dead->worker_.get_id() != std::this_thread::get_id()) {
        static std::mutex closing;  // one closer at a time
        std::lock_guard one(closing);
        dead->close();
    }
    std::lock_guard lock(sharedMutex);
    if (sharedJackClientClosed) return nullptr;
    if (auto client = sharedClient().lock(); client && client->alive()) return client;
    auto client = open();
    sharedClient() = client;
    return client;
}

std::shared_ptr<JackClient> JackClient::sharedIfOpen() {
    std::lock_guard lock(sharedMutex);
    return sharedClient().lock();
}

void JackClient::setServerConnectionsAllowed(bool allowed) { connectionsAllowed.store(allowed); }

bool JackClient::serverConnectionsAllowed() { return connectionsAllowed.load(); }

std::shared_ptr<JackClient> JackClient::open(const std::string& serverName, const std::string& clientName) {
    if (!serverConnectionsAllowed()) return nullptr;
    jack_set_error_function(silence);
    jack_set_info_function(silence);
    std::string server = serverName;
    if (server.empty())
        if (const char* env = std::getenv("JACK_DEFAULT_SERVER")) server = env;
    int options = JackNoStartServer | (server.empty() ? 0 : JackServerName);
    jack_status_t status{};
    std::string wanted = clientName.empty() ? defaultClientName() : clientName;
    jack_client_t* handle = server.empty()
                                ? jack_client_open(wanted.c_str(), jack_options_t(options), &status)
                                : jack_client_open(wanted.c_str(), jack_options_t(options), &status, server.c_str());
    if (!handle) return nullptr;

    std::shared_ptr<JackClient> client(new JackClient());
    client->client_ = handle;
    client->name_ = jack_get_client_name(handle);
    client->serverName_ = server.empty() ? "default" : server;
    client->sampleRate_ = double(jack_get_sample_rate(handle));
    client->bufferSize_ = jack_get_buffer_size(handle);
    sem_init(&client->wakeup_, 0, 0);
    JackClient* self = client.get();
    jack_set_process_callback(handle, processCallback, self);
    jack_on_shutdown(handle, shutdownCallback, self);
    jack_set_port_registration_callback(handle, portRegistrationCallback, self);
    jack_set_client_registration_callback(handle, clientRegistrationCallback, self);
    jack_set_sample_rate_callback(handle, sampleRateCallback, self);
    jack_set_buffer_size_callback(handle, bufferSizeCallback, self);
    client->worker_ = std::thread([self] { self->workerMain(); });
    if (jack_activate(handle) != 0) return nullptr;  // the destructor closes the client
    return client;
}

JackClient::~JackClient() {
    if (worker_.joinable() && worker_.get_id() == std::this_thread::get_id()) {
        // The last reference went in the worker's own hands (see workerMain): it ends as this returns.
        jackWorkerOutlivedItsClient = true;
        worker_.detach();
    }
    close();
}

void JackClient::close() {
    if (worker_.joinable()) {
        wake(kQuit);
        worker_.join();
    }
    if (client_ && !closed_) {
        closed_ = true;
        if (!dead_.exchange(true)) jack_deactivate(client_);
        jack_client_close(client_);
        sem_destroy(&wakeup_);
        const auto calls = serverCallLock();
        spares_.forget();
    }
}

jack_port_t* JackClient::registerPort(const std::string& shortName, const char* type, unsigned long flags) {
    const auto calls = serverCallLock();
    jack_client_t* handle = this->handle();
    return handle ? spares_.take(handle, shortName, type, flags) : nullptr;
}

void JackClient::releasePort(jack_port_t* port) {
    const auto calls = serverCallLock();
    if (jack_client_t* handle = this->handle(); handle && port) spares_.keep(handle, port);
}

int JackClient::addServerReturnListener(ServerReturnListener listener) {
    const int token = JackServerWatch::shared().addListener(std::move(listener));
    bool open = false;
    {
        std::lock_guard lock(sharedMutex);
        const auto client = sharedClient().lock();
        open = sharedJackClientClosed || (client && client->alive());
    }
    // No server to play on yet: the listener waits for one as for a server that comes back. (A server that went
    // away just now starts the watch itself, once its client has heard of it.)
    if (!open) JackServerWatch::shared().begin();
    return token;
}

void JackClient::removeServerReturnListener(int token) { JackServerWatch::shared().removeListener(token); }

void JackClient::closeShared() {
    JackServerWatch::shared().end();
    std::shared_ptr<JackClient> client;
    {
        std::lock_guard lock(sharedMutex);
        sharedJackClientClosed = true;
        client = sharedClient().lock();
        sharedClient().reset();
    }
    if (client) client->close();
}

// --- Process thread ---

int JackClient::processCallback(jack_nframes_t frames, void* arg) {
#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush denormals to zero, and treat them as zero
#endif
    auto* self = static_cast<JackClient*>(arg);
    self->inProcess_.store(true);  // sequentially consistent, paired with removal (see removeProcessHandler)
    self->cycleClock_.beginCycle(self->client_, self->sampleRate_.load(std::memory_order_relaxed));
    self->spares_.silence(frames);  // before the handlers: one may be writing a spare it was just given
    for (auto& slot : self->handlers_)
        if (ProcessHandler* handler = slot.load()) handler->process(frames);
    self->inProcess_.store(false);
    self->cycles_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

bool JackClient::addProcessHandler(ProcessHandler* handler) {
    std::lock_guard lock(handlersMutex_);
    for (auto& slot : handlers_)
        if (slot.load() == handler) return true;
    for (auto& slot : handlers_)
        if (!slot.load()) {
            slot.store(handler);
            return true;
        }
    return false;
}

void JackClient::removeProcessHandler(ProcessHandler* handler) {
    {
        std::lock_guard lock(handlersMutex_);
        for (auto& slot : handlers_)
            if (slot.load() == handler) slot.store(nullptr);
    }
    waitForProcessCycleEnd();
}

bool JackClient::waitUntilServerRuns(double limit) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    while (cycles_.load(std::memory_order_relaxed) < 2 && alive() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return cycles_.load(std::memory_order_relaxed) >= 2;
}

void JackClient::waitForProcessCycleEnd() const {
    // A cycle that saw the old state has set inProcess_ before reading it; one that starts from now on
    // sees the new state. So waiting for inProcess_ to drop once is enough.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (inProcess_.load() && alive() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// --- Notifications: flag and wake, nothing more (these run on JACK's threads) ---

void JackClient::wake(uint32_t flags) {
    pending_.fetch_or(flags);
    sem_post(&wakeup_);
}

void JackClient::shutdownCallback(void* arg) {
    auto* self = static_cast<JackClient*>(arg);
    self->dead_.store(true);
    self->wake(kShutdown);
}

void JackClient::portRegistrationCallback(jack_port_id_t, int, void* arg) { static_cast<JackClient*>(arg)->wake(kPorts); }

void JackClient::clientRegistrationCallback(const char*, int registered, void* arg) {
    // A client that leaves has its ports told as unregistered while the server still lists them; they are gone
    // from the list once the client itself is told as gone.
    if (!registered) static_cast<JackClient*>(arg)->wake(kPorts);
}

int JackClient::sampleRateCallback(jack_nframes_t, void* arg) {
    static_cast<JackClient*>(arg)->wake(kRate);
    return 0;
}

int JackClient::bufferSizeCallback(jack_nframes_t, void* arg) {
    static_cast<JackClient*>(arg)->wake(kBuffer);
    return 0;
}

// --- Worker thread ---

void JackClient::workerMain() {
    for (;;) {
        while (sem_wait(&wakeup_) != 0 && errno == EINTR) {
        }
        uint32_t flags = pending_.exchange(0);
        if (flags & kQuit) return;
        // Listeners may drop every other reference to this client (an engine going away while it hears of a
        // change). The one held here then goes last, outside the listeners' lock, and the destructor, running
        // on this thread, lets the thread end instead of joining it.
        std::shared_ptr<JackClient> self = weak_from_this().lock();
        if (!self) continue;  // being destroyed: the quit flag follows
        handle(flags);
        self.reset();
        if (jackWorkerOutlivedItsClient) return;
    }
}

void JackClient::handle(uint32_t flags) {
    if (flags & kShutdown) {
        dispatch(JackClientEvent::serverShutDown);
        bool shared = false;
        {
            std::lock_guard lock(sharedMutex);
            shared = sharedClient().lock().get() == this;
        }
        if (shared) JackServerWatch::shared().begin();
        return;  // nothing else of a dead client matters
    }
    if (!alive()) return;
    if (flags & kRate) {
        double rate = double(jack_get_sample_rate(client_));
        if (rate != sampleRate_.exchange(rate)) dispatch(JackClientEvent::sampleRateChanged);
    }
    if (flags & kBuffer) {
        uint32_t size = jack_get_buffer_size(client_);
        if (size != bufferSize_.exchange(size)) dispatch(JackClientEvent::bufferSizeChanged);
    }
    if (flags & kPorts) dispatch(JackClientEvent::portsChanged);
}

void JackClient::dispatch(JackClientEvent event) {
    std::lock_guard lock(listenersMutex_);
    std::vector<int> tokens;
    for (auto& [token, listener] : listeners_) tokens.push_back(token);
    for (int token : tokens) {
        auto it = listeners_.find(token);  // a listener may have removed another one
        if (it == listeners_.end()) continue;
        Listener listener = it->second;
        listener(event);
    }
}

int JackClient::addListener(Listener listener) {
    std::lock_guard lock(listenersMutex_);
    int token = nextToken_++;
    listeners_[token] = std::move(listener);
    return token;
}

void JackClient::removeListener(int token) {
    std::lock_guard lock(listenersMutex_);
    listeners_.erase(token);
}

std::vector<std::string> JackClient::ports(unsigned long flags) const {
    std::vector<std::string> names;
    jack_client_t* handle = this->handle();
    if (!handle) return names;
    if (const char** list = jack_get_ports(handle, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags)) {
        for (const char** p = list; *p; ++p) names.emplace_back(*p);
        jack_free(list);
    }
    return names;
}
