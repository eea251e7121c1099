#include "SXKernelHandOff.h"

// Every retired object comes from a request, and the code that makes such requests frees what was retired
// before, so twice the request capacity is seldom reached; beyond it an object is left unfreed, never freed on the
// render thread.
SXKernelHandOff::SXKernelHandOff() : changes_(kCapacity), retired_(2 * kCapacity) {}

SXKernelHandOff::~SXKernelHandOff() { freeRetired(); }

void SXKernelHandOff::submit(int64_t sampleTime, const Request& request) {
    changes_.submit(sampleTime, request, applyRequest);
}

void SXKernelHandOff::submitValue(int64_t sampleTime, uint64_t key, const Request& request) {
    changes_.submitValue(sampleTime, request, key, applyRequest);
}

void SXKernelHandOff::beginCycle(int64_t cycleStart, uint32_t frames, const AURenderEvent* events) {
    const int64_t firstEvent = events ? std::min<int64_t>(events->head.eventSampleTime, cycleStart) : cycleStart;
    changes_.beginCycle(cycleStart, frames, firstEvent, applyRequest);
}

void SXKernelHandOff::applyTimedUntil(int64_t sampleTime) { changes_.applyUntil(sampleTime, applyRequest); }

void SXKernelHandOff::retire(void* object, void (*destroy)(void*)) {
    if (!object) return;
    retired_.push(Retired{object, destroy});
}

void SXKernelHandOff::freeRetired() {
    Retired entry;
    while (retired_.pop(entry)) entry.destroy(entry.object);
}

void SXKernelHandOff::setRendering(bool rendering) {
    told_.store(true, std::memory_order_release);
    changes_.setRendering(rendering, applyRequest);
    if (!rendering) freeRetired();
}
