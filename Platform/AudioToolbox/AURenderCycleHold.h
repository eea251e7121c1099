#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

// One hold on the render resources of every unit a render cycle renders, taken once for the whole cycle by
// whoever owns the cycle (an engine), so that the units rendered inside it need not count themselves in and out
// one by one (two locked read-modify-writes per unit per cycle). A unit knows the hold it is rendered under
// (AUAudioUnit::setRenderCycleHold); a change of its resources closes it to renders and then waits out the
// hold's cycle in progress, if any.
//
// The cycle count is odd while a cycle runs. One thread at a time renders the cycles of a hold, so the count
// is written with plain stores; entering is followed by a fence, as closing a unit is by its own: either the
// change sees the cycle running (and waits for its end), or the cycle sees the unit closed.
class AURenderCycleHold {
public:
    AURenderCycleHold() = default;
    AURenderCycleHold(const AURenderCycleHold&) = delete;
    AURenderCycleHold& operator=(const AURenderCycleHold&) = delete;

    // Render thread: opens and closes one cycle on the calling thread. Cycles of other holds may nest inside.
    class Cycle {
    public:
        explicit Cycle(AURenderCycleHold& hold) noexcept;
        ~Cycle();
        Cycle(const Cycle&) = delete;
        Cycle& operator=(const Cycle&) = delete;

    private:
        AURenderCycleHold& hold_;
    };

    // Whether the calling thread is rendering a cycle of this hold now.
    bool renderedByThisThread() const noexcept;

    // Any thread; on the one rendering a cycle of this hold it returns at once (that cycle is this very call's
    // caller, and waiting for it would never end). After the caller's seq_cst store closing a unit and its fence,
    // returns once no cycle that may have seen the unit open is still running.
    void waitOut() const;

    // A sequentially consistent fence: of two threads that each store one flag, fence, then load the other's, at
    // least one sees the other's store.
    static void fence() noexcept;

private:
    std::atomic<uint64_t> cycles_{0};
    // The thread rendering the cycle in progress, set before the count turns odd (no thread-local mark: in a
    // shared library each access to one is a call).
    std::atomic<std::thread::id> renderer_{};
};
