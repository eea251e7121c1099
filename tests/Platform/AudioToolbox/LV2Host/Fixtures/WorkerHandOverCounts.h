#pragma once

// What the worker fixture plug-in (WorkerHandOverPlugin.cpp) counts, for the tests: read through the symbol
// its library exports, workerHandOverCounts. Counted over every instance of the process.

#include <atomic>

struct WorkerHandOverCounts {
    std::atomic<int> allocated{0}, freed{0};  // the blocks the worker makes and frees
    std::atomic<int> scheduled{0}, worked{0};  // requests to the worker, and those it has done
    std::atomic<int> answered{0}, delivered{0};  // blocks handed to the plug-in, and those it received
    std::atomic<int> deliveredAtEndRun{0};  // how many had been received at the last end of a run
    std::atomic<int> deactivations{0};
    // Summed over deactivations, and over frees: what was unfinished then.
    std::atomic<int> unfinishedAtDeactivation{0}, unfinishedAtCleanup{0};

    // Requests not worked, answers not delivered, and answers whose run was not ended.
    int unfinished() const {
        return (scheduled - worked) + (answered - delivered) + (delivered != deliveredAtEndRun ? 1 : 0);
    }
    void reset() {
        for (auto* count : {&allocated, &freed, &scheduled, &worked, &answered, &delivered, &deliveredAtEndRun,
                            &deactivations, &unfinishedAtDeactivation, &unfinishedAtCleanup})
            count->store(0);
    }
};

// The name the library exports its counts under.
constexpr const char* kWorkerHandOverCountsSymbol = "workerHandOverCounts";
