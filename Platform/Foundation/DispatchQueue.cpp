/*
 * Runs queued work in order of deadline, then of submission, on worker threads or on whichever
 * thread drains the queue. Every submission ends in enqueue(), which files the item in the shared
 * State, starts the workers if needed and wakes the waiters. Workers and drain() both take items
 * through takeDue() under the state mutex and perform them with it released, so work may queue
 * more work. A registry of all live states lets a change of the dispatch clock wake every waiting
 * thread. The identity of the main thread is kept here too, since isCurrent() depends on it.
 */
#include "DispatchQueue.h"

#include "Thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

// Shared by the queue object and its worker threads, so that a queue released from inside its own
// work can let its thread finish on its own.
struct DispatchQueue::State {
    using Key = std::pair<double, uint64_t>;  // deadline, then submission order

    std::string label;
    Kind kind;
    int threadCount;

    mutable std::mutex mutex;
    std::condition_variable changed;
    // Sorted by key, so begin() is always the next item to run. Of two items with deadline 5.0 and
    // sequence numbers 3 and 4, number 3 goes first.
    std::map<Key, std::shared_ptr<DispatchWorkItem>> items;
    uint64_t nextSequence = 0;
    // Set once by the destructor; from then on enqueue() drops what it is given, and workers leave
    // when nothing is due.
    bool stopping = false;
    std::vector<std::thread> workers;

    // Recursive because a handler may add handlers or drain again on the same thread.
    std::recursive_mutex drainHandlersMutex;  // held while the handlers run
    std::map<uint64_t, Work> drainHandlers;
    uint64_t nextDrainHandler = 1;

    State(std::string label, Kind kind, int threads);
    ~State();

    // The first item due by the clock, removed from the queue; none when nothing is due.
    std::shared_ptr<DispatchWorkItem> takeDue(DispatchTime now);
    // Call with `mutex` held. Each thread gets its own shared pointer to the state, which
    // therefore outlives the queue object while a worker still runs.
    void startWorkersLocked(const std::shared_ptr<State>& self);
    static void workerLoop(std::shared_ptr<State> state);
};

namespace {

// Never destroyed: a worker thread of a queue released from inside its own work ends by itself, possibly
// while the process exits, and still takes its queue out of the registry then.
std::mutex& registryMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}
std::set<DispatchQueue::State*>& registry() {
    static auto* states = new std::set<DispatchQueue::State*>();
    return *states;
}

// The queue whose work this thread is running, null outside any; isCurrent() compares against it.
thread_local const DispatchQueue::State* currentState = nullptr;

// Restores the previous value rather than null, so that draining one queue from inside another's
// work leaves the outer one current again.
struct CurrentStateScope {
    const DispatchQueue::State* previous;
    explicit CurrentStateScope(const DispatchQueue::State* state) : previous(currentState) { currentState = state; }
    ~CurrentStateScope() { currentState = previous; }
};

std::mutex mainThreadMutex;
std::thread::id mainThreadId = std::this_thread::get_id();

}  // namespace

void dispatchClockDidChange() {
    std::lock_guard lock(registryMutex());
    for (auto* state : registry()) {
        // Taking the state mutex closes a gap: a worker reads the clock and begins its wait under
        // this mutex, so the notice cannot fall between the two and get lost. The order is
        // registry first, then state.
        std::lock_guard stateLock(state->mutex);
        state->changed.notify_all();
    }
}

bool Thread::isMainThread() {
    std::lock_guard lock(mainThreadMutex);
    return std::this_thread::get_id() == mainThreadId;
}

// Makes the calling thread the main one and returns the former, to be given to
// handMainThreadBack() later.
std::thread::id Thread::setMainThread() {
    std::lock_guard lock(mainThreadMutex);
    return std::exchange(mainThreadId, std::this_thread::get_id());
}

void Thread::handMainThreadBack(std::thread::id thread) {
    std::lock_guard lock(mainThreadMutex);
    // Does nothing when another thread has become the main one meanwhile, so a late call cannot
    // take the role from it.
    if (mainThreadId == std::this_thread::get_id()) mainThreadId = thread;
}

DispatchQueue::State::State(std::string label, Kind kind, int threads)
    : label(std::move(label)), kind(kind), threadCount(threads) {
    std::lock_guard lock(registryMutex());
    registry().insert(this);
}

DispatchQueue::State::~State() {
    std::lock_guard lock(registryMutex());
    registry().erase(this);
}

// Call with `mutex` held. Only the first item needs a look: if its deadline is 12.5 and the clock
// reads 12.0, no later item can be due either.
std::shared_ptr<DispatchWorkItem> DispatchQueue::State::takeDue(DispatchTime now) {
    if (items.empty() || items.begin()->first.first > now.seconds) return nullptr;
    auto item = std::move(items.begin()->second);
    items.erase(items.begin());
    return item;
}

void DispatchQueue::State::startWorkersLocked(const std::shared_ptr<State>& self) {
    // The main queue has no threads of its own; it relies on being drained.
    if (kind == Kind::main || !workers.empty()) return;
    for (int i = 0; i < threadCount; ++i) workers.emplace_back(workerLoop, self);
}

void DispatchQueue::State::workerLoop(std::shared_ptr<State> state) {
    CurrentStateScope scope(state.get());
    std::unique_lock lock(state->mutex);
    for (;;) {
        const DispatchTime now = DispatchClock::now();
        if (auto item = state->takeDue(now)) {
            // Unlocked for the work and for the release of what it captured, as either may call
            // back into this queue.
            lock.unlock();
            item->perform();
            item.reset();
            lock.lock();
            continue;
        }
        // Checked only once nothing is due, which is how due work still runs before a queue goes
        // away.
        if (state->stopping) return;
        // Under a manual clock the passing of real time brings no deadline nearer, so the wait has
        // no timeout and ends with new work, a clock change or the queue's end.
        if (state->items.empty() || DispatchClock::isManual()) {
            state->changed.wait(lock);
        } else {
            const double wait = state->items.begin()->first.first - now.seconds;
            state->changed.wait_for(lock, std::chrono::duration<double>(wait));
        }
    }
}

DispatchQueue::DispatchQueue(std::string label) : DispatchQueue(std::move(label), Kind::serial, 1) {}

DispatchQueue::DispatchQueue(std::string label, Kind kind, int threads)
    : state_(std::make_shared<State>(std::move(label), kind, threads)) {}

std::shared_ptr<DispatchQueue> DispatchQueue::make(std::string label) {
    return std::make_shared<DispatchQueue>(std::move(label));
}

DispatchQueue::~DispatchQueue() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        // Work not yet due never runs: a queue going away has no later.
        const DispatchTime now = DispatchClock::now();
        std::erase_if(state_->items, [&](const auto& entry) { return entry.first.first > now.seconds; });
        // Moved out so that the joins below happen without the lock, which the workers need to
        // finish.
        workers.swap(state_->workers);
        state_->changed.notify_all();
    }
    for (auto& worker : workers) {
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();  // released from inside its own work: the thread ends by itself
        else
            worker.join();
    }
}

DispatchQueue& DispatchQueue::main() {
    // Allocated and never deleted, so the queue stays usable while static objects are destroyed at
    // exit.
    static DispatchQueue* queue = new DispatchQueue("main-thread", Kind::main, 0);
    return *queue;
}

DispatchQueue& DispatchQueue::global() {
    // Between two and four threads: an unknown processor count (0) gives 2, and 16 gives 4.
    static DispatchQueue* queue = new DispatchQueue("global.default", Kind::concurrent,
                                                    std::clamp<int>(int(std::thread::hardware_concurrency()), 2, 4));
    return *queue;
}

const std::string& DispatchQueue::label() const { return state_->label; }

void DispatchQueue::enqueue(DispatchTime deadline, std::shared_ptr<DispatchWorkItem> item) {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return;
    state_->items.emplace(State::Key{deadline.seconds, state_->nextSequence++}, std::move(item));
    state_->startWorkersLocked(state_);
    // Wakes everyone, because the new item may be due before the deadline a waiter is sleeping
    // towards, and waitAndDrain() shares this condition with the workers.
    state_->changed.notify_all();
}

void DispatchQueue::async(Work work) { async(DispatchWorkItem::make(std::move(work))); }

// "Now" as the deadline puts the item behind work already overdue and, at an equal reading, behind
// earlier submissions.
void DispatchQueue::async(std::shared_ptr<DispatchWorkItem> item) { enqueue(DispatchClock::now(), std::move(item)); }

void DispatchQueue::asyncAfter(DispatchTime deadline, Work work) {
    asyncAfter(deadline, DispatchWorkItem::make(std::move(work)));
}

void DispatchQueue::asyncAfter(DispatchTime deadline, std::shared_ptr<DispatchWorkItem> item) {
    enqueue(deadline, std::move(item));
}

bool DispatchQueue::isCurrent() const {
    if (state_->kind == Kind::main) return Thread::isMainThread();
    return currentState == state_.get();
}

void DispatchQueue::sync(const Work& work) {
    // Waiting for a serial queue from its own thread would never end, so the work runs in place
    // there.
    if (state_->kind == Kind::concurrent || isCurrent()) {
        work();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::exception_ptr failure;
    // Capturing locals by reference holds up because this call does not return until `done` is
    // set. An exception is carried across in `failure` instead of escaping into the worker thread.
    enqueue(DispatchClock::now(), DispatchWorkItem::make([&] {
                try {
                    work();
                } catch (...) {
                    failure = std::current_exception();
                }
                // Notifying under the lock keeps the waiter from returning, and destroying the
                // condition variable, before the notification is over.
                std::lock_guard lock(doneMutex);
                done = true;
                doneChanged.notify_all();
            }));
    std::unique_lock lock(doneMutex);
    doneChanged.wait(lock, [&] { return done; });
    if (failure) std::rethrow_exception(failure);
}

std::size_t DispatchQueue::drain() {
    CurrentStateScope scope(state_.get());
    {
        // Held across the calls, which is what makes removeDrainHandler() on another thread wait
        // for a running handler.
        std::lock_guard lock(state_->drainHandlersMutex);
        auto& handlers = state_->drainHandlers;
        // A handler may add others (or drain again): look the next one up after each call.
        for (auto it = handlers.begin(); it != handlers.end(); it = handlers.upper_bound(it->first)) it->second();
    }
    std::size_t count = 0;
    for (;;) {
        std::shared_ptr<DispatchWorkItem> item;
        {
            std::lock_guard lock(state_->mutex);
            // The clock is read afresh for each item, so work that falls due during the drain runs
            // in it too. Work that keeps adding undelayed work keeps the drain going.
            item = state_->takeDue(DispatchClock::now());
        }
        if (!item) return count;
        if (item->isCancelled()) continue;
        item->perform();
        ++count;
    }
}

std::size_t DispatchQueue::waitAndDrain(double timeoutSeconds) {
    {
        std::unique_lock lock(state_->mutex);
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, timeoutSeconds));
        for (;;) {
            const DispatchTime now = DispatchClock::now();
            double wait = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
            if (!state_->items.empty()) {
                const double due = state_->items.begin()->first.first - now.seconds;
                if (due <= 0) break;
                // With 0.5 s allowed and the first item due in 0.2 s, this sleeps 0.2 s. A manual
                // clock leaves the full time, cut short by a notification.
                if (!DispatchClock::isManual()) wait = std::min(wait, due);
            }
            if (wait <= 0) break;
            state_->changed.wait_for(lock, std::chrono::duration<double>(wait));
            if (std::chrono::steady_clock::now() >= until) break;
        }
    }
    return drain();
}

bool DispatchQueue::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        drain();
        // Tested after at least one drain, even with a timeout of zero.
        if (done()) return true;
        const double left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        // Slices of at most 10 ms let `done()` notice changes made by other threads that queue
        // nothing here.
        waitAndDrain(std::min(left, 0.01));
    }
}

std::size_t DispatchQueue::pendingCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->items.size();
}

std::optional<DispatchTime> DispatchQueue::nextDeadline() const {
    std::lock_guard lock(state_->mutex);
    // Walks in deadline order, so the first item not cancelled has the earliest deadline.
    for (const auto& [key, item] : state_->items)
        if (!item->isCancelled()) return DispatchTime{key.first};
    return std::nullopt;
}

std::size_t DispatchQueue::advanceClock(double seconds) {
    std::size_t count = drain();
    // Written as a negation so that NaN is turned away as well.
    if (!DispatchClock::isManual() || !(seconds > 0)) return count;
    const DispatchTime target = DispatchClock::now() + seconds;
    // The next deadline is looked up after each drain, to catch work that the drained items added.
    // From 10.0 with a step of 1.0, a timer repeating every 0.4 runs at 10.4 and 10.8, and the
    // clock then ends at 11.0.
    for (auto next = nextDeadline(); next && *next <= target; next = nextDeadline()) {
        const double step = *next - DispatchClock::now();
        if (step > 0) DispatchClock::advance(step);
        count += drain();
    }
    const double rest = target - DispatchClock::now();
    if (rest > 0) DispatchClock::advance(rest);
    return count + drain();
}

DispatchQueue::DrainHandlerToken DispatchQueue::addDrainHandler(Work handler) {
    std::lock_guard lock(state_->drainHandlersMutex);
    const DrainHandlerToken token = state_->nextDrainHandler++;
    state_->drainHandlers.emplace(token, std::move(handler));
    return token;
}

void DispatchQueue::removeDrainHandler(DrainHandlerToken token) {
    // Declared outside the locked block so that the handler's captures are destroyed after the
    // mutex is released.
    Work removed;
    {
        std::lock_guard lock(state_->drainHandlersMutex);
        auto it = state_->drainHandlers.find(token);
        if (it == state_->drainHandlers.end()) return;
        removed = std::move(it->second);
        state_->drainHandlers.erase(it);
    }
}

void DispatchQueue::removeAll() {
    std::map<State::Key, std::shared_ptr<DispatchWorkItem>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        dropped.swap(state_->items);
    }
    // Released outside the lock: what the work captured may queue more work as it goes.
}
