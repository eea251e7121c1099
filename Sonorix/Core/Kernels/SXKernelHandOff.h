#pragma once

#include "AUEventTimeScope.h"
#include "BoundedLockFreeQueue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

// How threads other than the render thread change what a kernel renders with, when a change touches more
// than one value or object (a note on the sampler's voices, a setting applied to all its envelopes, a table
// swap): the change is a small request that the render thread applies at the start of its next cycle, in the
// order the requests were made. Single values need no request: they are atomics the render thread reads.
//
// While the kernel's unit is not rendering (render resources not allocated) a request is applied at once on
// the caller's thread, so that a kernel set up, driven and inspected without a render behaves as if every
// change took effect immediately. The unit switches the mode with no render running.
//
// A request is any callable of a few captured values (the kernel's `this` and the change's arguments),
// trivially copyable, at most kRequestBytes. Requests never allocate on the render thread: an object a
// request takes out of use is handed back with retire() and freed off the render thread, once no render uses
// it. The queue is bounded and lock-free; a request that finds it full is dropped and counted.
class SXKernelHandOff {
public:
    static constexpr std::size_t kCapacity = 512;
    static constexpr std::size_t kTimedCapacity = 256;
    static constexpr std::size_t kRequestBytes = 32;

    SXKernelHandOff();
    ~SXKernelHandOff();
    SXKernelHandOff(const SXKernelHandOff&) = delete;
    SXKernelHandOff& operator=(const SXKernelHandOff&) = delete;

    // Any thread: applies the change now when the kernel is not rendering, else queues it for the render
    // thread's next cycle, or for the sample time of the thread's AUEventTimeScope. False when the queue was full
    // and the change is dropped.
    template <typename Change>
    bool perform(const Change& change) {
        const auto sampleTime = AUEventTimeScope::current();
        return submit(requestFor(change), sampleTime ? &*sampleTime : nullptr);
    }

    // Any thread: the same change at a sample time of the render's timeline, for what must land at its own frame
    // among the unit's events (a pedal or an all-notes-off between notes). The kernel's render applies it before
    // rendering the frame at that time; timed requests keep the order they were made in, so one made after a
    // later-timed one waits for it. Applied at once while the kernel is not rendering, like perform.
    template <typename Change>
    bool performAt(int64_t sampleTime, const Change& change) {
        return submit(requestFor(change), &sampleTime);
    }

    // Render thread, at the start of each cycle: applies every request queued so far, oldest first; those queued
    // meanwhile wait for the next cycle.
    void applyPending();
    // Render thread: whether no request waits, timed or not (one arriving meanwhile is seen at the next look).
    bool hasNoPending() const { return requests_.looksEmpty() && timed_.looksEmpty() && !holding_; }
    // Render thread: false when no timed request waits, else true with the sample time of the oldest.
    bool nextTimed(int64_t& sampleTime);
    // Render thread: applies the timed requests due at or before `sampleTime`, oldest first.
    void applyTimedUntil(int64_t sampleTime);

    // From inside a request: the object is no longer used by the render and is freed off the render thread.
    template <typename T>
    void retire(T* object) {
        retire(object, [](void* retired) { delete static_cast<T*>(retired); });
    }
    void retire(void* object, void (*destroy)(void*));
    // Off the render thread: frees what requests have retired so far.
    void freeRetired();

    // Called by the kernel's unit while no render runs: true once render resources are allocated (requests
    // queue from then on), false when they go (requests still queued are applied at once, in order).
    void setRendering(bool rendering);
    bool isRendering() const { return mode_.load(std::memory_order_acquire) == Mode::rendering; }

    // Requests dropped because the queue was full, and retired objects that could not be handed back (left
    // unfreed rather than freed on the render thread).
    std::size_t droppedCount() const { return requests_.droppedCount() + timed_.droppedCount(); }
    std::size_t unfreedCount() const { return retired_.droppedCount(); }

private:
    enum class Mode { direct, switching, rendering };
    struct Request {
        void (*apply)(const void* storage) = nullptr;
        alignas(std::max_align_t) unsigned char storage[kRequestBytes];
    };
    struct TimedRequest {
        int64_t sampleTime = 0;
        Request request;
    };
    struct Retired {
        void* object = nullptr;
        void (*destroy)(void*) = nullptr;
    };

    template <typename Change>
    static Request requestFor(const Change& change) {
        static_assert(std::is_trivially_copyable_v<Change> && std::is_trivially_destructible_v<Change>,
                      "a request captures plain values only");
        static_assert(sizeof(Change) <= kRequestBytes && alignof(Change) <= alignof(std::max_align_t),
                      "a request captures a few values only");
        Request request;
        ::new (static_cast<void*>(request.storage)) Change(change);
        request.apply = [](const void* storage) { (*std::launder(static_cast<const Change*>(storage)))(); };
        return request;
    }
    // Queues the request (timed when `sampleTime` is given), or applies it at once while not rendering.
    bool submit(const Request& request, const int64_t* sampleTime);
    void applyAllTimed();

    BoundedLockFreeQueue<Request> requests_;
    BoundedLockFreeQueue<Retired> retired_;
    BoundedLockFreeQueue<TimedRequest> timed_;
    // The render thread's: the oldest timed request, taken from the queue to read its time and not yet due.
    TimedRequest held_;
    bool holding_ = false;
    std::atomic<Mode> mode_{Mode::direct};
    // Submissions under way: a mode switch waits until every one that saw the old mode has finished.
    std::atomic<int> submitting_{0};
};
