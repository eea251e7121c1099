#pragma once

#include "AUArrivalCount.h"
#include "AURenderEvent.h"
#include "BoundedLockFreeQueue.h"
#include "RenderThreadScope.h"
#include "ZeroedPages.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

// The one way a change made on one thread reaches what another thread renders: a kernel's requests and parameter
// values, a unit's parameter changes, a mixer's volume. Its rules hold for every receiver:
//  - A change is for a sample time of the render's timeline, for an offset into the next cycle
//    (AUEventSampleTimeImmediate + offset), or, made outside any time scope, for the start of the next cycle
//    (kNextCycle): after changes timed before that cycle, before anything at its first frame.
//  - While the receiver renders, the render applies each change at its frame, in the order of their times, however
//    they arrived (two sources read one after the other land in time order; changes of one time keep the order they
//    were made in). A change timed before the cycle it reaches (late) is applied at the cycle's start, still in time
//    order.
//  - While the receiver does not render, a change is applied at once on the thread that makes it. What was waiting
//    when rendering stopped has been applied by then, in time order, so nothing newer is overtaken.
//  - A change made while one is being applied, on the thread applying it (a parameter that sets a ramp through the
//    same kernel), is part of that one: applied at once.
//  - Nothing is dropped or reordered when the queue is full: a thread that may allocate chains a larger queue behind
//    the full one (the render pops the full one to its end first), up to kMaxGrowth times the first; only a thread
//    that makes changes far faster than the render takes them meets that bound, and it waits there for the render.
//    A render that takes no change for kStalled (a server gone, a host that stopped calling without saying so) is
//    not waited for: the chain grows on, so that no control thread hangs on a render that may never come. A render
//    that keeps taking is waited for however slow it is, so that the chain never outgrows it.
//    The render thread itself (the plug-in's, making changes between its cycles) never waits: it takes what waits
//    into the render's own store, and should that be full too, applies the earliest changes at once, in time order.
//  - What grew is given back: once the render has taken all a larger queue held, the next change made off the render
//    thread goes into a queue of the first size again, and the larger ones, once the render has moved past them, are
//    freed as changes are made; when rendering stops, at once.
//
// The receiver tells the queue whether it renders (setRendering), while none of its renders runs. Changes are
// plain values (a few captured numbers); `apply` is what the receiver does with one, on the render thread while it
// renders, on the calling thread while it does not.
template <typename Change>
class AUTimedChangeQueue {
    static_assert(std::is_trivially_copyable_v<Change> && std::is_trivially_destructible_v<Change>,
                  "a change is a plain value");

public:
    // For the start of the next cycle, ahead of what is timed at its first frame.
    static constexpr AUEventSampleTime kNextCycle = AUEventSampleTimeImmediate - 1;
    // The largest queue chained, as a multiple of the first.
    static constexpr std::size_t kMaxGrowth = 16;
    // How long a render that takes no change is waited for before the chain grows past kMaxGrowth.
    static constexpr std::chrono::milliseconds kStalled{250};

    explicit AUTimedChangeQueue(std::size_t capacity)
        : capacity_(capacity),
          storePages_(capacity * sizeof(Entry)),
          store_(static_cast<Entry*>(storePages_.data())),
          head_(new Segment(capacity)) {
        tail_.store(head_, std::memory_order_relaxed);
        chainedCapacity_.store(firstRingCapacity_, std::memory_order_relaxed);
    }
    ~AUTimedChangeQueue() {
        for (Segment* segment = head_; segment;) freeSegment(std::exchange(segment, segment->next.load()));
        freeRetired();
    }
    AUTimedChangeQueue(const AUTimedChangeQueue&) = delete;
    AUTimedChangeQueue& operator=(const AUTimedChangeQueue&) = delete;

    // Any thread: the change for `time` (see above). `apply(const Change&)` applies one change at once.
    template <typename Apply>
    void submit(AUEventSampleTime time, const Change& change, Apply&& apply) {
        submitKeyed(time, change, kNoKey, apply);
    }
    // Any thread: a change that any thread may apply, to the value `key` names (a parameter's address), which the
    // render reads (as a ramp's target); otherwise as submit. Made for the next cycle with no change of that value
    // waiting ahead of it, it is applied at once, so that whoever reads the value sees it: the render takes it at
    // its next look, no later than the next cycle's start.
    template <typename Apply>
    void submitValue(AUEventSampleTime time, const Change& change, uint64_t key, Apply&& apply) {
        const auto bucket = uint32_t(key % kBuckets);
        const bool nextCycle = time == kNextCycle || time == AUEventSampleTimeImmediate;
        if (nextCycle && waiting_[bucket].load(std::memory_order_seq_cst) == 0) {
            apply(change);
            return;
        }
        submitKeyed(time, change, bucket, apply);
    }

    // Render thread, at the start of each cycle: takes what has arrived into the render's store, each for its time
    // on this cycle's timeline. Cheap when nothing has. What arrives from now on waits for the next cycle, so that a
    // thread making changes faster than the render applies them cannot hold a cycle.
    void take(AUEventSampleTime cycleStart, AUAudioFrameCount frames) noexcept {
        cycleStart_ = cycleStart;
        nextCycleStart_ = cycleStart + AUEventSampleTime(frames);
        if (head_ == tail_.load(std::memory_order_relaxed) && head_->ring.looksEmpty()) return;
        arrivedByCycleStart_ = pushed_.load(std::memory_order_acquire);
        takeArrivals();
    }
    // Render thread, after take, when the store may have been too small for what arrived: takes more as the store
    // has room again (after the changes due so far were applied); whether any came. Applying refills it too.
    bool takeMore() noexcept { return takeArrivals(); }
    // Render thread: take, then apply what is due before `applyBefore` (the cycle's first frame, or an event late
    // for it that must come after them), however much it is.
    template <typename Apply>
    void beginCycle(AUEventSampleTime cycleStart, AUAudioFrameCount frames, AUEventSampleTime applyBefore,
                    Apply&& apply) {
        take(cycleStart, frames);
        if (begin_ == end_) return;  // the store had room for all that came, and nothing came or waits
        do applyUntil(applyBefore - 1, apply);
        while (takeMore());
    }
    // Render thread: the time of the earliest change taken and not applied yet; false when none waits.
    bool nextTime(AUEventSampleTime& time) const noexcept {
        if (begin_ == end_) return false;
        time = store_[begin_].time;
        return true;
    }
    // Render thread: applies, in time order, the changes taken that are due at or before `time`. `apply` takes the
    // change, or the change and the time it is for.
    template <typename Apply>
    void applyUntil(AUEventSampleTime time, Apply&& apply) {
        while (begin_ != end_ && store_[begin_].time <= time) applyEarliest(apply);
    }
    // Render thread, when nextTime found one: applies the earliest change taken.
    template <typename Apply>
    void applyNext(Apply&& apply) {
        if (begin_ != end_) applyEarliest(apply);
    }
    // Render thread (or any thread while none renders): nothing arrived or waiting.
    bool isIdle() const noexcept {
        return begin_ == end_ && head_ == tail_.load(std::memory_order_relaxed) && head_->ring.looksEmpty();
    }

    // Any thread, while no render of the receiver runs (its resources being allocated or freed, its engine started
    // or stopped). Stopping applies what waits, in time order, here.
    template <typename Apply>
    void setRendering(bool rendering, Apply&& apply) {
        mode_.store(rendering ? Mode::rendering : Mode::switching, std::memory_order_seq_cst);
        while (submitting_.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
        if (rendering) return;
        // The frames that were to come will not be rendered: everything waiting is due.
        cycleStart_ = nextCycleStart_;
        do {
            arrivedByCycleStart_ = pushed_.load(std::memory_order_acquire);
            takeArrivals();
            while (begin_ != end_) applyEarliest(apply);
        } while (!isIdle());
        // Nothing is pushed meanwhile (submitters wait for the mode): a ring grown for a render is given back.
        if (head_->ring.capacity() > firstRingCapacity_ && !RenderThreadScope::isRendering()) {
            freeSegment(std::exchange(head_, makeSegment(firstRingCapacity_)));
            tail_.store(head_, std::memory_order_seq_cst);
        }
        mode_.store(Mode::direct, std::memory_order_seq_cst);
        freeRetired();
    }
    bool isRendering() const noexcept { return mode_.load(std::memory_order_acquire) == Mode::rendering; }
    // Any thread: how many changes the queues the chain holds (those the render has moved past and not freed yet
    // included) have room for, which is the memory it holds besides the render's store.
    std::size_t chainedCapacity() const noexcept { return chainedCapacity_.load(std::memory_order_relaxed); }

private:
    enum class Mode { direct, switching, rendering };
    // Values a change may name, by their key's bucket (two values sharing one only wait for each other the more).
    static constexpr uint32_t kBuckets = 32;
    static constexpr uint32_t kNoKey = kBuckets;
    struct Entry {
        AUEventSampleTime time;
        Change change;
        uint32_t key;
    };

    template <typename Apply>
    void submitKeyed(AUEventSampleTime time, const Change& change, uint32_t key, Apply& apply) {
        if (tApplying == this) {
            apply(change);
            return;
        }
        const Entry entry{time, change, key};
        RenderWatch render;
        for (;;) {
            submitting_.fetch_add(1, std::memory_order_seq_cst);
            const Mode mode = mode_.load(std::memory_order_seq_cst);
            bool done = false;
            if (mode == Mode::direct) {
                applyDirectly(change, apply);
                done = true;
            } else if (mode == Mode::rendering) {
                done = pushOrMakeRoom(entry, apply, render);
            }
            submitting_.fetch_sub(1, std::memory_order_release);
            if (done) return;
            // Rendering is stopping on another thread, which applies what waits, or the render is to take room:
            // this change comes after what waits.
            std::this_thread::yield();
        }
    }
    // While nothing renders, changes made on two threads at once (a source's notes, a preset's settings) are
    // applied one after the other, as the render would; a change applied meanwhile by the one being applied is
    // part of it. The render thread, which never waits, has its own receivers rendering.
    template <typename Apply>
    void applyDirectly(const Change& change, Apply& apply) {
        std::unique_lock<std::mutex> turn(directTurn_, std::defer_lock);
        if (!RenderThreadScope::isRendering()) turn.lock();
        const void* outer = std::exchange(tApplying, this);
        apply(change);
        tApplying = outer;
    }
    // One ring of the chain. A full ring is closed and a larger one takes the pushes after it.
    struct Segment {
        explicit Segment(std::size_t capacity) : ring(capacity) {}
        BoundedLockFreeQueue<Entry> ring;
        std::atomic<Segment*> next{nullptr};
        Segment* retiredNext = nullptr;
    };

    static bool isImmediate(AUEventSampleTime t) {
        return t >= AUEventSampleTimeImmediate && t < AUEventSampleTimeImmediate + 0x100000000ll;
    }

    // A submitter's view of the render while it waits for room: whether the render has taken no change for kStalled.
    struct RenderWatch {
        uint64_t taken = UINT64_MAX;
        std::chrono::steady_clock::time_point since{};
        bool stalled(uint64_t takenNow) {
            const auto now = std::chrono::steady_clock::now();
            if (takenNow != taken) {
                taken = takenNow;
                since = now;
                return false;
            }
            return now - since >= kStalled;
        }
    };

    // Counted in as a submission, while the receiver renders.
    template <typename Apply>
    bool pushOrMakeRoom(const Entry& entry, Apply& apply, RenderWatch& render) {
        const bool offRenderThread = !RenderThreadScope::isRendering();
        // Before the tail is loaded: the tail is never freed while a submission that loaded it is counted in.
        if (offRenderThread && retired_.load(std::memory_order_relaxed)) freeRetiredIfUnused();
        Segment* tail = tail_.load(std::memory_order_seq_cst);
        if (entry.key != kNoKey) waiting_[entry.key].fetch_add(1, std::memory_order_seq_cst);
        const bool gaveBack = offRenderThread && tail->ring.capacity() > firstRingCapacity_ &&
                              tail->ring.looksEmpty() && giveBack(tail, entry);
        if (gaveBack || tail->ring.push(entry)) {
            pushed_.fetch_add(1, std::memory_order_release);
            AUArrivalCount::noteArrival();  // a resting graph asks its receivers again
            return true;
        }
        const bool mayGrow = offRenderThread && !tail->ring.isClosed() &&
                             (tail->ring.capacity() < capacity_ * kMaxGrowth ||
                              render.stalled(takenSoFar_.load(std::memory_order_relaxed)));
        if (mayGrow) {
            grow(tail, entry);
            pushed_.fetch_add(1, std::memory_order_release);
            AUArrivalCount::noteArrival();
            return true;
        }
        if (entry.key != kNoKey) waiting_[entry.key].fetch_sub(1, std::memory_order_relaxed);
        // A larger ring is on its way, or this thread outruns the render by the most it may: look again.
        if (tail->ring.isClosed() || offRenderThread) return false;
        // The render thread, between its cycles (the plug-in acting on its host's events before it renders): it
        // neither allocates nor waits, but makes room as its next cycle would.
        cycleStart_ = nextCycleStart_;
        arrivedByCycleStart_ = pushed_.load(std::memory_order_acquire);
        if (!takeArrivals() && begin_ != end_) applyEarliest(apply);
        return false;
    }

    // Off the render thread: closes the full ring, so that nothing is pushed into it after what goes into the next,
    // and chains a ring twice as large, holding this entry first.
    void grow(Segment* full, const Entry& entry) {
        const std::lock_guard growing(growth_);
        Segment* tail = tail_.load(std::memory_order_seq_cst);
        if (tail != full && tail->ring.push(entry)) return;  // another thread grew it meanwhile
        chain(tail, makeSegment(tail->ring.capacity() * 2), entry);
        freeRetiredIfUnused();
    }
    // Off the render thread, with a ring larger than the first as the tail: when the render has taken all it held,
    // closes it and chains one of the first size, holding this entry first; false otherwise (nothing done).
    bool giveBack(Segment* larger, const Entry& entry) {
        const std::lock_guard growing(growth_);
        if (tail_.load(std::memory_order_seq_cst) != larger || !larger->ring.looksEmpty()) return false;
        chain(larger, makeSegment(firstRingCapacity_), entry);
        return true;
    }
    // Under growth_: `next`, holding the entry, takes the pushes after the tail, which is closed.
    void chain(Segment* tail, Segment* next, const Entry& entry) {
        tail->ring.close();
        next->ring.push(entry);
        // The tail first: a ring the render thread has seen a successor of is never loaded as the tail again.
        tail_.store(next, std::memory_order_seq_cst);
        tail->next.store(next, std::memory_order_release);
    }
    // Counted in as a submission: frees the rings the render has moved past, once no other submission can still be
    // pushing into them (one that counts itself in from now on loads a later ring as the tail).
    void freeRetiredIfUnused() {
        if (submitting_.load(std::memory_order_seq_cst) == 1) freeRetired();
    }

    // Render thread: moves arrivals into the store while it has room; whether any came.
    // Each for its time on the timeline of the cycle from cycleStart_.
    bool takeArrivals() noexcept {
        const AUEventSampleTime cycleStart = cycleStart_;
        bool took = false;
        Entry entry;
        while (end_ - begin_ < capacity_ && taken_ < arrivedByCycleStart_ && popArrival(entry)) {
            ++taken_;
            if (entry.time == kNextCycle) entry.time = cycleStart - 1;
            else if (isImmediate(entry.time)) entry.time = cycleStart + (entry.time - AUEventSampleTimeImmediate);
            insert(entry);
            took = true;
        }
        if (took) takenSoFar_.store(taken_, std::memory_order_relaxed);
        return took;
    }
    bool popArrival(Entry& entry) noexcept {
        for (;;) {
            if (head_->ring.pop(entry)) return true;
            if (!head_->ring.isDrained()) return false;
            Segment* next = head_->next.load(std::memory_order_acquire);
            if (!next) return false;
            retire(std::exchange(head_, next));
        }
    }
    // In time order, after the entries of the same time.
    void insert(const Entry& entry) noexcept {
        if (end_ == capacity_) {
            for (std::size_t i = begin_; i < end_; ++i) store_[i - begin_] = store_[i];
            end_ -= begin_;
            begin_ = 0;
        }
        std::size_t at = end_;
        for (; at > begin_ && store_[at - 1].time > entry.time; --at) store_[at] = store_[at - 1];
        store_[at] = entry;
        ++end_;
    }
    template <typename Apply>
    void applyEarliest(Apply& apply) {
        const Entry entry = store_[begin_++];
        if (begin_ == end_) begin_ = end_ = 0;
        const void* outer = std::exchange(tApplying, this);
        if constexpr (std::is_invocable_v<Apply&, const Change&, AUEventSampleTime>)
            apply(entry.change, entry.time);
        else
            apply(entry.change);
        tApplying = outer;
        // Only once it is applied: a value applied at once meanwhile would be overtaken by it.
        if (entry.key != kNoKey) waiting_[entry.key].fetch_sub(1, std::memory_order_seq_cst);
        // More than the store held arrived by the cycle's start: what follows takes the room made.
        if (taken_ < arrivedByCycleStart_) takeArrivals();
    }

    void retire(Segment* segment) noexcept {
        segment->retiredNext = retired_.load(std::memory_order_relaxed);
        while (!retired_.compare_exchange_weak(segment->retiredNext, segment, std::memory_order_release,
                                               std::memory_order_relaxed)) {}
    }
    void freeRetired() {
        for (Segment* segment = retired_.exchange(nullptr, std::memory_order_acquire); segment;)
            freeSegment(std::exchange(segment, segment->retiredNext));
    }
    Segment* makeSegment(std::size_t capacity) {
        auto* segment = new Segment(capacity);
        chainedCapacity_.fetch_add(segment->ring.capacity(), std::memory_order_relaxed);
        return segment;
    }
    void freeSegment(Segment* segment) {
        chainedCapacity_.fetch_sub(segment->ring.capacity(), std::memory_order_relaxed);
        delete segment;
    }

    const std::size_t capacity_;
    // The render thread's (or, while none renders, the thread switching modes): the changes taken, in time order,
    // in [begin_, end_). Its pages become resident only as changes pass through.
    ZeroedPages storePages_;
    Entry* store_;
    std::size_t begin_ = 0, end_ = 0;
    AUEventSampleTime cycleStart_ = 0;      // of the cycle being taken and applied
    AUEventSampleTime nextCycleStart_ = 0;
    uint64_t taken_ = 0;               // changes popped so far
    uint64_t arrivedByCycleStart_ = 0;  // changes pushed when the cycle began: those the cycle may take
    // The queue whose change the calling thread is applying, if any.
    static inline thread_local const void* tApplying = nullptr;
    Segment* head_;  // the ring the render pops
    alignas(64) std::atomic<Segment*> tail_{nullptr};  // the ring pushes go into
    std::atomic<Segment*> retired_{nullptr};
    std::mutex growth_;  // threads that chain a ring (never the render thread)
    std::mutex directTurn_;  // threads applying changes at once (never the render thread)
    std::atomic<Mode> mode_{Mode::direct};
    // Submissions under way: a mode switch waits until every one that saw the old mode has finished.
    std::atomic<int> submitting_{0};
    std::atomic<uint64_t> pushed_{0};  // changes pushed so far
    std::atomic<uint64_t> takenSoFar_{0};  // taken_, for a submitter waiting for room to see the render move
    // Changes of the values in each bucket queued and not yet applied.
    std::array<std::atomic<uint32_t>, kBuckets> waiting_{};
    const std::size_t firstRingCapacity_ = head_->ring.capacity();
    std::atomic<std::size_t> chainedCapacity_{0};
};
