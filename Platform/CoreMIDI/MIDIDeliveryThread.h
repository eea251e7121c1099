#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The one thread on which the MIDI services run client notify blocks and read blocks, one job at a time,
// in the order posted. It is neither the main thread nor a render thread. Tests may switch it to run
// each job at once on the posting thread, for deterministic checks.
class MIDIDeliveryThread {
public:
    MIDIDeliveryThread();
    ~MIDIDeliveryThread();
    MIDIDeliveryThread(const MIDIDeliveryThread&) = delete;
    MIDIDeliveryThread& operator=(const MIDIDeliveryThread&) = delete;

    void post(std::function<void()> job);

    // Switching waits until every job posted before has run.
    void setSynchronous(bool synchronous);
    bool isSynchronous() const;

    // Returns once every job posted before the call (and whatever those jobs posted) has run.
    void waitUntilIdle();

    bool isCurrentThread() const;

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;  // a job is being run by the thread
    bool stopping_ = false;
    bool synchronous_ = false;
    std::thread thread_;
};
