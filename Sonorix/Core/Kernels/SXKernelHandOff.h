#pragma once

#include "AUEventTimeScope.h"
#include "AURenderingSwitch.h"
#include "AUTimedChangeQueue.h"
#include "RenderEventSplitter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

// How threads other than the render thread change what a kernel renders with, when a change touches more than one
// value or object (a note on the sampler's voices, a setting applied to all its envelopes, a table swap) or must land
// in order with other changes (a parameter's value): the change is a small request on the kernel's timed change
// queue (AUTimedChangeQueue, whose rules it follows), applied by the render thread at its frame, or at the start of
// the next cycle when made outside any time scope.
//
// While the kernel's unit is not rendering (no render resources, its engine stopped) a request is applied at once on
// the caller's thread, so that a kernel set up, driven and inspected without a render behaves as if every change
// took effect immediately. The unit switches the mode with no render running. A kernel whose resources its unit
// frees for a while (to take them again at another rate) is held instead: its requests wait for them (see hold).
//
// A request is any callable of a few captured values (the kernel's `this` and the change's arguments), trivially
// copyable, at most kRequestBytes. Requests never allocate on the render thread: an object a request takes out of
// use is handed back with retire() and freed off the render thread, once no render uses it. Such a request is made
// with performRetiring, which brings the room for what it hands back, so that however many are applied in one
// cycle (a stalled render catching up), every object comes back to be freed.
class SXKernelHandOff : public AURenderingSwitch {
public:
    // Room for what arrives between two cycles; more never waits or gets lost (see AUTimedChangeQueue).
    static constexpr std::size_t kCapacity = 512;
    static constexpr std::size_t kRequestBytes = 32;
    // The most objects one request made with performRetiring hands back.
    static constexpr std::size_t kMostRetiredPerRequest = 4;

    SXKernelHandOff();
    ~SXKernelHandOff();
    SXKernelHandOff(const SXKernelHandOff&) = delete;
    SXKernelHandOff& operator=(const SXKernelHandOff&) = delete;

    // Any thread: the change for the sample time of the thread's AUEventTimeScope, or without one for the start of
    // the next cycle (at once while the kernel is not rendering).
    template <typename Change>
    void perform(const Change& change) {
        submit(AUEventTimeScope::current().value_or(AUTimedChangeQueue<Request>::kNextCycle), requestFor(change));
    }
    // Any thread: a change to the value `key` names (a parameter's address) that the kernel takes from any thread, in
    // time order with the others: made outside any time scope with no change of that value waiting ahead of it, it
    // is applied at once, so that readers see it at once.
    template <typename Change>
    void performValue(uint64_t key, const Change& change) {
        submitValue(AUEventTimeScope::current().value_or(AUTimedChangeQueue<Request>::kNextCycle), key,
                    requestFor(change));
    }
    // Any thread: the same change for a sample time of the render's timeline, or AUEventSampleTimeImmediate plus an
    // offset into the next cycle.
    template <typename Change>
    void performAt(int64_t sampleTime, const Change& change) {
        submit(sampleTime, requestFor(change));
    }
    // Off the render thread: as perform, for a change that takes up to kMostRetiredPerRequest objects out of use
    // and hands them back with retire().
    template <typename Change>
    void performRetiring(const Change& change) {
        Request request = requestFor(change);
        request.retiring = new RetiredBatch(*this);
        submit(AUEventTimeScope::current().value_or(AUTimedChangeQueue<Request>::kNextCycle), request);
    }

    // Render thread, at the start of each cycle: takes what other threads asked for and applies what is due before
    // the cycle's first frame (untimed requests, and those timed for earlier frames), oldest time first, up to the
    // first of the call's events, which may be late too (the rest come in turn as splitCycle meets them).
    void beginCycle(int64_t cycleStart, uint32_t frames, const AURenderEvent* events = nullptr);
    // Render thread: whether no request waits, taken or not (one arriving meanwhile is seen at the next look).
    bool hasNoPending() const { return changes_.isIdle(); }
    // Render thread: false when no request taken waits, else true with the earliest time one is for.
    bool nextTimed(int64_t& sampleTime) const { return changes_.nextTime(sampleTime); }
    // Render thread: applies the requests taken that are due at or before `sampleTime`, in time order.
    void applyTimedUntil(int64_t sampleTime);
    // Render thread: whether a request taken is timed for one of these frames (a silent call that must render).
    bool hasTimedWithin(int64_t cycleStart, uint32_t frames) const {
        int64_t next = 0;
        return nextTimed(next) && next < cycleStart + int64_t(frames);
    }

    // Render thread: one render call of `frameCount` frames from `cycleStart` (after beginCycle), split at its events
    // and at the requests timed within it, in the order of their times, an event first where they meet; late ones
    // (timed before the call) keep that order too. renderSegment(frames, bufferOffset, sampleTime) renders the
    // frames between two of them, handleEvent(event) handles an event. Requests timed after the call wait for their
    // cycle.
    template <typename RenderSegment, typename HandleEvent>
    void splitCycle(int64_t cycleStart, uint32_t frameCount, const AURenderEvent* events,
                    RenderSegment&& renderSegment, HandleEvent&& handleEvent) {
        int64_t position = cycleStart;
        RenderEventSplitter::split(
            cycleStart, frameCount, events,
            [&](uint32_t frames, uint32_t offset) {
                while (frames > 0) {
                    applyTimedUntil(position);
                    int64_t next = 0;
                    const uint32_t segment =
                        nextTimed(next) ? uint32_t(std::min<int64_t>(next - position, frames)) : frames;
                    renderSegment(segment, offset, position);
                    position += segment;
                    offset += segment;
                    frames -= segment;
                }
            },
            [&](const AURenderEvent* event) {
                applyTimedUntil(std::min<int64_t>(event->head.eventSampleTime, position) - 1);
                handleEvent(event);
            });
    }

    // From inside a request made with performRetiring: the object is no longer used by the render and is freed off
    // the render thread. (From any other request, or past kMostRetiredPerRequest, it has no room: it is left
    // unfreed and counted.)
    template <typename T>
    void retire(T* object) {
        retire(object, [](void* retired) { delete static_cast<T*>(retired); });
    }
    void retire(void* object, void (*destroy)(void*));
    // Off the render thread: frees what requests have retired so far.
    void freeRetired();

    // Called by the kernel's unit while no render runs (see AUAudioUnit::followRendering): true while the kernel
    // renders (requests queue), false when it stops (requests still waiting are applied at once, in time order),
    // unless the kernel is held (below).
    void setRendering(bool rendering) override;
    // Whether requests queue (the kernel renders, or is held).
    bool isRendering() const { return changes_.isRendering(); }
    // Whether the kernel's unit has said it does not render (a kernel driven by hand, with no unit, is never told).
    bool isHeldFromRendering() const {
        return told_.load(std::memory_order_acquire) && (!isRendering() || held_.load(std::memory_order_acquire));
    }

    // Called by the kernel's unit as the kernel gives up its render resources, before their change closes its
    // renders: the kernel's set-up when it has them again starts it afresh (a sampler's voices silenced), which
    // would undo what requests applied meanwhile. So from now on requests wait, with what already waits for a
    // render, whether or not the unit renders, until the kernel is set up again (release). Those made meanwhile
    // wait in the order they are made, timed or not, as they apply while the unit does not render. (Value
    // changes still apply at once, as while rendering, unless one of the same value waits.)
    void hold();
    // Called by the unit while no render runs, once the kernel is set up again: applies at once what waited for a
    // render, in the order of its times, then what came while held, in the order it came; then requests queue for
    // the render if the unit is to render (`rendering`), else apply at once.
    void release(bool rendering);
    bool isHeld() const { return held_.load(std::memory_order_acquire); }

    // Objects retired without room (see retire), left unfreed rather than freed where a render may use them.
    std::size_t unfreedCount() const { return unfreed_.load(std::memory_order_relaxed); }

private:
    // The room for the objects one request hands back, made with the request off the render thread and handed back
    // whole once the request is applied (empty or not), to be freed with what it holds.
    struct RetiredBatch {
        struct Retired {
            void* object;
            void (*destroy)(void*);
        };
        explicit RetiredBatch(SXKernelHandOff& owner) : owner(owner) {}
        SXKernelHandOff& owner;
        Retired retired[kMostRetiredPerRequest];
        std::size_t count = 0;
        RetiredBatch* next = nullptr;
    };
    struct Request {
        void (*apply)(const void* storage) = nullptr;
        RetiredBatch* retiring = nullptr;
        alignas(std::max_align_t) unsigned char storage[kRequestBytes];
        void operator()() const { apply(storage); }
    };
    // What a request made while the kernel is held is timed for: after everything else, in the order made.
    static constexpr int64_t kWhileHeld = INT64_MAX;
    static void applyRequest(const Request& request);
    // Lock-free, so that the render thread may hand a batch back.
    void handBack(RetiredBatch* batch) noexcept;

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
    void submit(int64_t sampleTime, const Request& request);
    void submitValue(int64_t sampleTime, uint64_t key, const Request& request);

    AUTimedChangeQueue<Request> changes_;
    // Batches handed back, newest first: pushed by whoever applies requests, taken whole by whoever frees them.
    std::atomic<RetiredBatch*> retired_{nullptr};
    std::atomic<std::size_t> unfreed_{0};
    // The batch of the request the calling thread is applying, if any.
    static inline thread_local RetiredBatch* tRetiring = nullptr;
    std::atomic<bool> told_{false};
    std::atomic<bool> held_{false};
};
