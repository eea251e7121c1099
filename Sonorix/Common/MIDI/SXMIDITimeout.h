#pragma once

#include <functional>
#include <memory>

// Watches for something that should keep arriving (a MIDI answer, a stream of clock bytes): each
// perform() runs a piece of work and arms a timer on the main queue; succeed() cancels every armed timer
// and calls the success callback; a timer that runs out first calls the timeout callback. Timers are not
// merged: two performs without a succeed time out twice. A pending timer keeps the object alive until it
// fires or is cancelled.
//
//   auto timeout = SXMIDITimeout::make(1.6, true, [] { ... }, [] { ... });
//   timeout->perform([] { /* send the request */ });
//   ... timeout->succeed();   // when the answer came
class SXMIDITimeout : public std::enable_shared_from_this<SXMIDITimeout> {
public:
    using Callback = std::function<void()>;

    // `onMainThread` true: the callbacks (and the cancelling of succeed()) run on the main queue; false:
    // on the thread that triggers them (onTimeout then on the main thread, where timers run out).
    static std::shared_ptr<SXMIDITimeout> make(double timeoutInterval, bool onMainThread, Callback success,
                                               Callback timeout);
    virtual ~SXMIDITimeout();
    SXMIDITimeout(const SXMIDITimeout&) = delete;
    SXMIDITimeout& operator=(const SXMIDITimeout&) = delete;

    // Arms a timer (on the main queue, asynchronously), then runs `work` at once on the calling thread.
    virtual void perform(const Callback& work);
    // Cancels every armed timer, then calls onSuccess.
    virtual void succeed();
    virtual void mainthreadSuccessCall();
    // What an armed timer delivers when it runs out: calls onTimeout.
    virtual void messageTimeout();

    double timeoutInterval() const { return timeoutInterval_; }
    bool mainThread() const { return mainThread_; }

protected:
    struct Token {};  // subclasses may pass it on

public:
    // Made through make() (or a subclass's own): the timers hold it by shared pointer.
    SXMIDITimeout(Token, double timeoutInterval, bool onMainThread, Callback success, Callback timeout);

private:
    void cancelAndSucceed();

    Callback onSuccess_;
    Callback onTimeout_;
    double timeoutInterval_;
    bool mainThread_;
};
