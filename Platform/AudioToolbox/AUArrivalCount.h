#pragma once

#include <atomic>
#include <cstdint>

// A count, for the whole process, of everything that may wake a resting render graph: an event queued for a
// unit, a request handed to a kernel, a parameter or ramp target set, a reset asked for, a notification added,
// render resources or a unit's cycle hold changing. A graph that found every unit free to rest remembers the
// count it read before asking; while the count stays the same no unit's answer can have turned, so the graph
// need not ask again.
//
// A writer notes its arrival after the write it announces, on any thread: a render thread that reads the new
// count sees the write, and one that read the old count asks again next cycle, as if the write had come a moment
// later. The count sits on a cache line of its own: the render thread reads it every resting cycle, and writers
// elsewhere should not take the line away from anything else.
class AUArrivalCount {
public:
    AUArrivalCount() = delete;

    // Any thread, after the write it announces.
    static void noteArrival() noexcept { count_.value.fetch_add(1, std::memory_order_release); }
    // Render thread, before it reads what the writers wrote.
    static uint64_t current() noexcept { return count_.value.load(std::memory_order_acquire); }

private:
    struct alignas(64) Line {
        std::atomic<uint64_t> value{0};
    };
    static Line count_;
};
