#include "SXKernelHandOff.h"

#include "AUArrivalCount.h"

#include <thread>

// Every retired object comes from a request, and the code that makes such requests frees what was retired
// before, so twice the request capacity is never reached.
SXKernelHandOff::SXKernelHandOff() : requests_(kCapacity), retired_(2 * kCapacity), timed_(kTimedCapacity) {}

SXKernelHandOff::~SXKernelHandOff() { freeRetired(); }

bool SXKernelHandOff::submit(const Request& request, const int64_t* sampleTime) {
    for (;;) {
        submitting_.fetch_add(1, std::memory_order_seq_cst);
        const Mode mode = mode_.load(std::memory_order_seq_cst);
        bool taken = true;
        if (mode == Mode::direct) {
            request.apply(request.storage);
        } else if (mode == Mode::rendering) {
            taken = sampleTime ? timed_.push(TimedRequest{*sampleTime, request}) : requests_.push(request);
            if (taken) AUArrivalCount::noteArrival();  // a resting graph asks the kernel again
        }
        submitting_.fetch_sub(1, std::memory_order_release);
        if (mode != Mode::switching) return taken;
        // Only while render resources go, on a thread other than the render thread: the requests queued
        // before are being applied, and this one must come after them.
        std::this_thread::yield();
    }
}

void SXKernelHandOff::applyPending() {
    // Only the requests queued when the cycle begins: one that arrives while they are applied waits for the next
    // cycle, so that a thread asking faster than the render applies (a flood of costly clears) cannot hold the
    // cycle in this loop. A request that is still being queued ends the look; it is taken next cycle.
    const std::size_t end = requests_.pushedCount();
    Request request;
    std::size_t position = 0;
    while (requests_.pop(request, &position)) {
        request.apply(request.storage);
        if (position + 1 >= end) break;
    }
}

bool SXKernelHandOff::nextTimed(int64_t& sampleTime) {
    if (!holding_) holding_ = timed_.pop(held_);
    if (holding_) sampleTime = held_.sampleTime;
    return holding_;
}

void SXKernelHandOff::applyTimedUntil(int64_t sampleTime) {
    int64_t next = 0;
    while (nextTimed(next) && next <= sampleTime) {
        holding_ = false;
        held_.request.apply(held_.request.storage);
    }
}

void SXKernelHandOff::applyAllTimed() {
    int64_t next = 0;
    while (nextTimed(next)) {
        holding_ = false;
        held_.request.apply(held_.request.storage);
    }
}

void SXKernelHandOff::retire(void* object, void (*destroy)(void*)) {
    if (!object) return;
    retired_.push(Retired{object, destroy});
}

void SXKernelHandOff::freeRetired() {
    Retired entry;
    while (retired_.pop(entry)) entry.destroy(entry.object);
}

void SXKernelHandOff::setRendering(bool rendering) {
    mode_.store(rendering ? Mode::rendering : Mode::switching, std::memory_order_seq_cst);
    while (submitting_.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    if (rendering) return;
    // No render runs now: what was timed for frames that will not be rendered is due.
    applyPending();
    applyAllTimed();
    mode_.store(Mode::direct, std::memory_order_seq_cst);
    freeRetired();
}
