#pragma once

#include "DispatchTime.h"
#include "DispatchWorkItem.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

// Dispatch queues: work runs in submission order on a serial queue's own worker thread, on a pool of
// threads for the global concurrent queue, and on the main thread for the main queue, which runs only
// when that thread drains it (the app's run loop, or a test pumping it). Delayed work waits on the
// dispatch clock (DispatchClock), which tests can stop and move by hand.
//
//   DispatchQueue::main().async([] { ... });
//   DispatchQueue::main().asyncAfter(DispatchTime::now() + 0.5, [] { ... });
//   DispatchQueue::main().drain();                      // runs everything due (tests, run loop)
//   auto queue = DispatchQueue::make("audioQueue");
//   queue->async([] { ... });
//   int n = queue->sync([] { return 3; });             // waits for the worker thread to run it
class DispatchQueue {
public:
    using Work = std::function<void()>;
    struct State;

    // A serial queue with its own worker thread, started with its first work.
    explicit DispatchQueue(std::string label);
    static std::shared_ptr<DispatchQueue> make(std::string label);
    // Work already due still runs before the destructor returns; delayed work not yet due is dropped.
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    static DispatchQueue& main();
    // The global concurrent queue (default quality of service): a small pool of worker threads.
    static DispatchQueue& global();

    const std::string& label() const;

    void async(Work work);
    void async(std::shared_ptr<DispatchWorkItem> item);
    void asyncAfter(DispatchTime deadline, Work work);
    void asyncAfter(DispatchTime deadline, std::shared_ptr<DispatchWorkItem> item);

    // Runs the work on the queue and waits for it; an exception it throws reaches the caller. Called on
    // the queue itself (or on the main thread for the main queue) the work runs at once; on the global
    // queue it runs on the calling thread.
    void sync(const Work& work);
    template <typename F>
        requires(!std::is_void_v<std::invoke_result_t<F&>>)
    std::invoke_result_t<F&> sync(F&& work) {
        std::optional<std::invoke_result_t<F&>> result;
        sync(Work([&] { result.emplace(work()); }));
        return std::move(*result);
    }

    // True while the calling thread runs this queue's work (for the main queue: on the main thread).
    bool isCurrent() const;

    // The main queue's pump. drain() runs every item that is due by the dispatch clock, including those
    // that the items themselves add while due, and returns how many ran (cancelled items are dropped uncounted).
    std::size_t drain();
    // Waits up to `timeoutSeconds` of real time for an item to fall due, then drains (a run loop's turn).
    std::size_t waitAndDrain(double timeoutSeconds);
    // Drains repeatedly until `done()` is true or `timeoutSeconds` of real time have passed.
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds);
    // Items waiting, due or not.
    std::size_t pendingCount() const;

    // Handlers the queue calls at the start of every drain, in the order they were added, on the draining
    // thread: how the queue picks up what threads that may not enqueue work (render threads, which must not
    // lock or allocate) left for it in lock-free storage of their own. A handler must not remove itself;
    // removing one waits for a call of it in progress on another thread.
    using DrainHandlerToken = uint64_t;
    DrainHandlerToken addDrainHandler(Work handler);
    void removeDrainHandler(DrainHandlerToken token);
    // The earliest deadline of work waiting and not cancelled (how long a run loop may sleep), if any.
    std::optional<DispatchTime> nextDeadline() const;
    // Manual clock: moves the clock forward by `seconds`, stopping at each deadline on the way to drain what is
    // due there, so work reads its own deadline on the clock (timers keep their beat). System clock: drains.
    std::size_t advanceClock(double seconds);
    // Drops every item waiting, due or not, without running it (between tests).
    void removeAll();

private:
    enum class Kind { main, serial, concurrent };
    DispatchQueue(std::string label, Kind kind, int threads);
    void enqueue(DispatchTime deadline, std::shared_ptr<DispatchWorkItem> item);

    std::shared_ptr<State> state_;
};
