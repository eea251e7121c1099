/*
 * Runs posted closures one at a time on a thread the object owns, handing them over through a
 * queue guarded by mutex_. post() wakes run(), which releases the lock while a job runs so that
 * the job can post more. Destruction lets the queue run empty before joining.
 */
#include "MIDIDeliveryThread.h"

#include <pthread.h>

// thread_ is declared last, so the mutex, queue and flags are built before run() uses them.
MIDIDeliveryThread::MIDIDeliveryThread() : thread_([this] { run(); }) {}

MIDIDeliveryThread::~MIDIDeliveryThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void MIDIDeliveryThread::post(std::function<void()> job) {
    {
        std::unique_lock lock(mutex_);
        if (!synchronous_) {
            jobs_.push_back(std::move(job));
            lock.unlock();
            wake_.notify_one();
            return;
        }
    }
    job();
}

void MIDIDeliveryThread::setSynchronous(bool synchronous) {
    waitUntilIdle();
    std::lock_guard lock(mutex_);
    synchronous_ = synchronous;
}

bool MIDIDeliveryThread::isSynchronous() const {
    std::lock_guard lock(mutex_);
    return synchronous_;
}

void MIDIDeliveryThread::waitUntilIdle() {
    // A job waiting here would wait forever for its own running_ to clear.
    if (isCurrentThread()) return;
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: the job last taken off may still be running.
    idle_.wait(lock, [this] { return jobs_.empty() && !running_; });
}

bool MIDIDeliveryThread::isCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }

void MIDIDeliveryThread::run() {
    pthread_setname_np(pthread_self(), "MIDI delivery");
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping with nothing left
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        lock.unlock();
        job();
        lock.lock();
        running_ = false;
        if (jobs_.empty()) idle_.notify_all();
    }
}
