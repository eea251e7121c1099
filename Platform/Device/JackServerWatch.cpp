#include "JackServerWatch.h"

#include "JackClient.h"

#include <chrono>
#include <vector>

JackServerWatch& JackServerWatch::shared() {
    // Never destroyed: devices and the MIDI server destroyed later at exit still let go of their listeners here.
    // Its thread ends as the process does.
    static JackServerWatch* const watch = new JackServerWatch();
    static const struct Ending {
        ~Ending() { watch->end(); }
    } ending;
    return *watch;
}

int JackServerWatch::addListener(Listener listener) {
    std::lock_guard lock(mutex_);
    const int token = nextToken_++;
    listeners_[token] = std::move(listener);
    return token;
}

void JackServerWatch::removeListener(int token) {
    std::lock_guard calling(calling_);
    std::lock_guard lock(mutex_);
    listeners_.erase(token);
}

void JackServerWatch::begin() {
    std::thread finished;
    {
        std::lock_guard lock(mutex_);
        if (ended_ || watching_ || listeners_.empty()) return;
        watching_ = true;
        finished = std::move(thread_);  // the last watch, over once it told its listeners
        thread_ = std::thread([this] { run(); });
    }
    if (finished.joinable()) finished.join();
}

void JackServerWatch::end() {
    std::thread watching;
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        watching = std::move(thread_);
    }
    wake_.notify_all();
    if (watching.joinable() && watching.get_id() != std::this_thread::get_id()) watching.join();
    else if (watching.joinable()) watching.detach();
}

void JackServerWatch::run() {
    const auto interval = std::chrono::duration<double>(JackClient::serverWatchInterval);
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, interval, [this] { return ended_; });
            if (ended_ || listeners_.empty()) {
                watching_ = false;
                return;
            }
        }
        // A server answers a little before its driver runs and its ports are there: those who join it wait for
        // that, as they would find it at a start.
        auto client = JackClient::shared();
        if (client && client->waitUntilServerRuns(startLimit)) {
            tell(client);
            return;
        }
    }
}

void JackServerWatch::tell(const std::shared_ptr<JackClient>& client) {
    std::lock_guard calling(calling_);
    std::vector<int> tokens;
    {
        std::lock_guard lock(mutex_);
        watching_ = false;
        for (const auto& [token, listener] : listeners_) tokens.push_back(token);
    }
    for (int token : tokens) {
        Listener listener;
        {
            std::lock_guard lock(mutex_);
            const auto it = listeners_.find(token);  // a listener may have removed another one
            if (it == listeners_.end()) continue;
            listener = it->second;
        }
        listener(client);
    }
}
