/*
 * Carries changes from other threads to the thread that applies them, and brings objects they
 * replace back to be freed. Requests go into a timed queue and are run by applyRequest, whether a
 * render cycle or a switch of mode drains them. Batches of retired objects return through a
 * lock-free list that freeRetired empties.
 */
#include "SXKernelHandOff.h"

#include <utility>

SXKernelHandOff::SXKernelHandOff() : changes_(kCapacity) {}

SXKernelHandOff::~SXKernelHandOff() { freeRetired(); }

void SXKernelHandOff::submit(int64_t sampleTime, const Request& request) {
    // While held, requests share the latest possible time, so they sort after those already
    // waiting.
    changes_.submit(held_.load(std::memory_order_acquire) ? kWhileHeld : sampleTime, request, applyRequest);
}

void SXKernelHandOff::submitValue(int64_t sampleTime, uint64_t key, const Request& request) {
    changes_.submitValue(sampleTime, request, key, applyRequest);
}

void SXKernelHandOff::applyRequest(const Request& request) {
    if (!request.retiring) {
        request();
        return;
    }
    // Lets retire find this request's batch; the outer one is restored in case requests nest.
    RetiredBatch* const outer = std::exchange(tRetiring, request.retiring);
    request();
    tRetiring = outer;
    // Last, because another thread may free the batch as soon as it is on the list.
    request.retiring->owner.handBack(request.retiring);
}

void SXKernelHandOff::beginCycle(int64_t cycleStart, uint32_t frames, const AURenderEvent* events) {
    const int64_t firstEvent = events ? std::min<int64_t>(events->head.eventSampleTime, cycleStart) : cycleStart;
    changes_.beginCycle(cycleStart, frames, firstEvent, applyRequest);
}

void SXKernelHandOff::applyTimedUntil(int64_t sampleTime) { changes_.applyUntil(sampleTime, applyRequest); }

void SXKernelHandOff::retire(void* object, void (*destroy)(void*)) {
    if (!object) return;
    if (RetiredBatch* batch = tRetiring; batch && batch->count < kMostRetiredPerRequest)
        batch->retired[batch->count++] = {object, destroy};
    else
        unfreed_.fetch_add(1, std::memory_order_relaxed);
}

void SXKernelHandOff::handBack(RetiredBatch* batch) noexcept {
    batch->next = retired_.load(std::memory_order_relaxed);
    // A failed exchange reloads batch->next with the current head, so the loop needs no body.
    // Release order makes the batch's contents visible to freeRetired.
    while (!retired_.compare_exchange_weak(batch->next, batch, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

void SXKernelHandOff::freeRetired() {
    for (RetiredBatch* batch = retired_.exchange(nullptr, std::memory_order_acquire); batch;) {
        for (std::size_t i = 0; i < batch->count; ++i) batch->retired[i].destroy(batch->retired[i].object);
        // The next pointer is read before the batch holding it is deleted.
        delete std::exchange(batch, batch->next);
    }
}

void SXKernelHandOff::setRendering(bool rendering) {
    told_.store(true, std::memory_order_release);
    // A held kernel keeps queueing even when told that rendering stopped.
    const bool queues = rendering || held_.load(std::memory_order_acquire);
    changes_.setRendering(queues, applyRequest);
    if (!queues) freeRetired();
}

void SXKernelHandOff::hold() { held_.store(true, std::memory_order_release); }

void SXKernelHandOff::release(bool rendering) {
    if (!held_.load(std::memory_order_acquire)) return;
    // Switching the queue off applies what waits, in time order, before any new request can run at
    // once.
    changes_.setRendering(false, applyRequest);
    // Only now: a request made while those applied waited for them, and comes after.
    held_.store(false, std::memory_order_release);
    if (rendering) changes_.setRendering(true, applyRequest);
    freeRetired();
}
