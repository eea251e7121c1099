#pragma once

#include "TPCircularBuffer.h"

#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

#include <semaphore.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// The worker:schedule feature of one hosted instance: work a plug-in schedules while it renders runs on a thread
// of the worker's own, and the answers reach the plug-in at the start of its next render cycle.
//
// Render side (no allocation, no lock): the plug-in's schedule_work writes into a ring and wakes the thread;
// deliverResponses() hands the answers to work_response(); endRun() calls end_run(). Control side: the same
// handle reached through restoreScheduleFeature() (state restored while the instance renders) queues under a
// lock. One thread at a time calls work() (the worker's own, or the one finishing), so the plug-in's work
// never overlaps itself.
//
// Before the instance is deactivated or freed, finish() ends the work in flight: a plug-in often hands over
// what it allocated in an answer, or asks its worker to free what an answer replaced, and a request or an
// answer dropped then is memory it never frees.
class LV2Worker {
public:
    LV2Worker();
    ~LV2Worker();
    LV2Worker(const LV2Worker&) = delete;
    LV2Worker& operator=(const LV2Worker&) = delete;

    // For instantiation: schedules from the render thread.
    LV2_Worker_Schedule* scheduleFeature() { return &renderSchedule_; }
    // For state restore on a control thread.
    LV2_Worker_Schedule* restoreScheduleFeature() { return &restoreSchedule_; }

    // Starts the thread for an instance's interface; work scheduled before is dropped. Control thread.
    void start(const LV2_Worker_Interface* interface, LV2_Handle handle);
    // Control thread, while the instance does not render: does every request waiting and every one the answers
    // lead to, hands every answer to the plug-in and then ends the run, until nothing is left (or, for a
    // plug-in that asks for new work from every answer, for a bounded number of rounds). The thread, if it
    // ran, runs on.
    void finish();
    // Ends the thread (after the work in progress) and drops what is left. Control thread.
    void stop();

    // Render thread (or the thread that finishes). Whether an answer was delivered.
    bool deliverResponses() noexcept;
    void endRun() noexcept;

private:
    static LV2_Worker_Status scheduleFromRender(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data);
    static LV2_Worker_Status scheduleFromControl(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data);
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data);
    void startThread();
    // Ends the thread after the work in progress; what waits stays.
    void joinThread();
    void run();
    // Does the first request waiting (those from the render thread first); whether there was one.
    bool workOne();
    // Whether the whole message went in; a ring without room takes nothing.
    static bool write(TPCircularBuffer& ring, uint32_t size, const void* data) noexcept;

    LV2_Worker_Schedule renderSchedule_{this, &scheduleFromRender};
    LV2_Worker_Schedule restoreSchedule_{this, &scheduleFromControl};
    const LV2_Worker_Interface* interface_ = nullptr;
    LV2_Handle handle_ = nullptr;

    TPCircularBuffer requests_;   // render thread -> worker thread
    TPCircularBuffer responses_;  // worker thread -> render thread
    std::mutex controlMutex_;
    std::deque<std::vector<char>> controlRequests_;  // control threads -> worker thread
    std::vector<char> message_;                        // the worker thread's copy of the request it works on
    sem_t wake_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> accepting_{false};  // a thread runs to take work
    std::thread thread_;
};
