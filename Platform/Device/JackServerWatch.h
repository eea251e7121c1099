#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class JackClient;

// Waits for a JACK server to start, or to come back after the shared client's server went away (JackClient's
// server return listeners): a thread that tries once a second to open the shared client anew, started when the
// server goes or when someone begins to listen while there is none, and ending once a client opened and the
// listeners heard of it, or when the process ends.
class JackServerWatch {
public:
    using Listener = std::function<void(const std::shared_ptr<JackClient>& client)>;

    static JackServerWatch& shared();

    int addListener(Listener listener);
    // Returns once the listener is not running and will not be called again.
    void removeListener(int token);
    // There is no shared client to play on (its server went away, or none was there): watch for a server, when
    // someone listens.
    void begin();
    // Stops watching for good (the process is ending).
    void end();

private:
    static constexpr double startLimit = 5;  // seconds a server that answers may take to run its first cycles

    JackServerWatch() = default;
    void run();
    void tell(const std::shared_ptr<JackClient>& client);

    std::mutex mutex_;  // the fields below
    std::condition_variable wake_;
    std::map<int, Listener> listeners_;
    int nextToken_ = 1;
    bool watching_ = false;
    bool ended_ = false;
    std::thread thread_;
    std::recursive_mutex calling_;  // held while listeners run, so that removal waits for them
};
