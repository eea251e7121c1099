#include "SXKernelHandOff.h"

#include "AUArrivalCount.h"

#include <thread>

// Every retired object comes from a request, and the code that makes such requests frees what was retired
// before, so twice the request capacity is never reached.
SXKernelHandOff::SXKernelHandOff() : requests_(kCapacity), retired_(2 * kCapacity) {}

SXKernelHandOff::~SXKernelHandOff() { freeRetired(); }

bool SXKernelHandOff::submit(const Request& request) {
    for (;;) {
        submitting_.fetch_add(1, std::memory_order_seq_cst);
        const Mode mode = mode_.load(std::memory_order_seq_cst);
        bool taken = true;
        if (mode == Mode::direct) {
            request.apply(request.storage);
        } else if (mode == Mode::rendering) {
            taken = requests_.push(request);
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
    Request request;
    while (requests_.pop(request)) request.apply(request.storage);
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
    applyPending();
    mode_.store(Mode::direct, std::memory_order_seq_cst);
    freeRetired();
}
