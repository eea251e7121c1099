/*
 * Runs a plug-in's scheduled work on a separate thread and carries the answers back. Requests
 * arrive through a lock-free ring from the render side or a locked queue from the control side,
 * and a semaphore wakes run(), which does one per wake through workOne(). Answers wait in a second
 * ring until deliverResponses() hands them over. finish() joins the thread first and then does the
 * remaining work itself, so that requests and answers each keep a single reader.
 */
#include "LV2Worker.h"

#include <cstring>

namespace {

constexpr uint32_t kLV2WorkerRingBytes = 1u << 16;
// How many times finishing hands answers over and does the work they ask for, at most.
constexpr int kLV2WorkerFinishRounds = 64;

}  // namespace

LV2Worker::LV2Worker() {
    TPCircularBufferInit(&requests_, kLV2WorkerRingBytes);
    TPCircularBufferInit(&responses_, kLV2WorkerRingBytes);
    // Sized once here, so that copying a render request in workOne() needs no allocation.
    message_.resize(kLV2WorkerRingBytes);
    sem_init(&wake_, 0, 0);
}

LV2Worker::~LV2Worker() {
    stop();
    sem_destroy(&wake_);
}

void LV2Worker::start(const LV2_Worker_Interface* interface, LV2_Handle handle) {
    // The old thread must be gone before the interface and handle it uses are replaced.
    stop();
    interface_ = interface;
    handle_ = handle;
    if (!interface_ || !interface_->work) return;
    startThread();
    accepting_.store(true, std::memory_order_release);
}

void LV2Worker::startThread() {
    stopping_.store(false);
    thread_ = std::thread([this] { run(); });
}

void LV2Worker::joinThread() {
    if (!thread_.joinable()) return;
    // Set before the post, so that the thread sees it on waking and leaves the waiting requests
    // alone.
    stopping_.store(true);
    sem_post(&wake_);
    thread_.join();
}

void LV2Worker::finish() {
    if (!interface_ || !interface_->work) return;
    const bool running = thread_.joinable();
    joinThread();  // the rest is done here, in order
    bool delivered = false;
    for (int round = 0; round < kLV2WorkerFinishRounds; ++round) {
        // Handing over an answer may schedule more work, such as freeing what the answer replaced.
        // That request is done in the next round, and the loop ends once a round yields no answer.
        while (workOne()) {
        }
        if (!deliverResponses()) break;
        delivered = true;
    }
    if (delivered) endRun();
    if (running) startThread();
}

void LV2Worker::stop() {
    // Refuses new requests before the thread ends, since nothing would be left to do them.
    accepting_.store(false, std::memory_order_release);
    joinThread();
    // Nothing renders or works now: what is left is dropped, and the next start begins empty.
    uint32_t filled = 0;
    for (auto* ring : {&requests_, &responses_})
        if (TPCircularBufferTail(ring, &filled)) TPCircularBufferConsume(ring, filled);
    const std::lock_guard lock(controlMutex_);
    controlRequests_.clear();
    // Wake-ups left from dropped requests are used up, or the next thread would wake for nothing.
    while (sem_trywait(&wake_) == 0) {
    }
}

bool LV2Worker::write(TPCircularBuffer& ring, uint32_t size, const void* data) noexcept {
    uint32_t space = 0;
    void* head = TPCircularBufferHead(&ring, &space);
    // Each message is stored behind its 4-byte size, so 12 bytes need 16 free. The check covers
    // both parts, so a reader never meets half a message.
    if (!head || space < sizeof size + size) return false;
    std::memcpy(head, &size, sizeof size);
    if (size) std::memcpy(static_cast<char*>(head) + sizeof size, data, size);
    TPCircularBufferProduce(&ring, uint32_t(sizeof size + size));
    return true;
}

LV2_Worker_Status LV2Worker::scheduleFromRender(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data) {
    auto* self = static_cast<LV2Worker*>(handle);
    if (!self->accepting_.load(std::memory_order_acquire)) return LV2_WORKER_ERR_UNKNOWN;
    // The request is written before the wake-up is posted, so the thread finds it when it looks.
    if (!write(self->requests_, size, data)) return LV2_WORKER_ERR_NO_SPACE;
    sem_post(&self->wake_);
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status LV2Worker::scheduleFromControl(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data) {
    auto* self = static_cast<LV2Worker*>(handle);
    if (!self->accepting_.load(std::memory_order_acquire)) return LV2_WORKER_ERR_UNKNOWN;
    // The same limit as for a message in the ring: 65536 less the 4-byte size is 65532.
    if (size > kLV2WorkerRingBytes - sizeof size) return LV2_WORKER_ERR_NO_SPACE;
    {
        const std::lock_guard lock(self->controlMutex_);
        const char* bytes = static_cast<const char*>(data);
        self->controlRequests_.emplace_back(bytes, bytes + size);
    }
    sem_post(&self->wake_);
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status LV2Worker::respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
    auto* self = static_cast<LV2Worker*>(handle);
    return write(self->responses_, size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

void LV2Worker::run() {
    for (;;) {
        // A signal can interrupt the wait, which is then simply taken up again.
        while (sem_wait(&wake_) != 0) {
        }
        if (stopping_.load()) return;
        workOne();
    }
}

bool LV2Worker::workOne() {
    uint32_t filled = 0;
    if (void* tail = TPCircularBufferTail(&requests_, &filled); tail && filled >= sizeof(uint32_t)) {
        uint32_t size = 0;
        std::memcpy(&size, tail, sizeof size);
        std::memcpy(message_.data(), static_cast<char*>(tail) + sizeof size, size);
        // The request was copied out, so its room is given back before work() begins, and the
        // render thread can go on scheduling during a long job.
        TPCircularBufferConsume(&requests_, uint32_t(sizeof size + size));
        interface_->work(handle_, &respond, this, size, message_.data());
        return true;
    }
    // Moved out under the lock but worked on after it is released, so a control thread never waits
    // for the plug-in's work.
    std::vector<char> request;
    {
        const std::lock_guard lock(controlMutex_);
        if (controlRequests_.empty()) return false;
        request = std::move(controlRequests_.front());
        controlRequests_.pop_front();
    }
    interface_->work(handle_, &respond, this, uint32_t(request.size()), request.data());
    return true;
}

bool LV2Worker::deliverResponses() noexcept {
    if (!interface_ || !interface_->work_response) return false;
    uint32_t filled = 0;
    // Only the answers there when the cycle begins: a plug-in that schedules from its response waits a cycle.
    void* tail = TPCircularBufferTail(&responses_, &filled);
    uint32_t taken = 0;
    // Walks from one size header to the next. Answers of 12 and 4 bytes take 16 and 8, so taken
    // ends at 24 and both are consumed together.
    while (tail && taken + sizeof(uint32_t) <= filled) {
        uint32_t size = 0;
        std::memcpy(&size, static_cast<char*>(tail) + taken, sizeof size);
        // The slot is the plug-in's to read until the cycle's answers are consumed below.
        interface_->work_response(handle_, size, static_cast<char*>(tail) + taken + sizeof size);
        taken += uint32_t(sizeof size + size);
    }
    if (taken) TPCircularBufferConsume(&responses_, taken);
    return taken > 0;
}

void LV2Worker::endRun() noexcept {
    if (interface_ && interface_->end_run) interface_->end_run(handle_);
}
