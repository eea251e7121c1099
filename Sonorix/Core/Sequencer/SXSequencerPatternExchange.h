#pragma once

#include "SXSequencerPattern.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

// Hands pattern snapshots from the control thread to the render thread without locks, and the render
// thread's old ones back to be freed off it. The newest snapshot published replaces one still waiting;
// the render thread takes it at the top of a cycle and so plays one snapshot for a whole cycle.
//
// Control side: publish and collect, from one thread at a time. Render side: current. The render thread
// never frees or allocates: it puts the snapshot it lets go of into a small ring that the control side
// empties on every publish; while the ring is full it keeps its snapshot until the next cycle.
class SXSequencerPatternExchange {
public:
    SXSequencerPatternExchange();
    ~SXSequencerPatternExchange();
    SXSequencerPatternExchange(const SXSequencerPatternExchange&) = delete;
    SXSequencerPatternExchange& operator=(const SXSequencerPatternExchange&) = delete;

    void publish(std::unique_ptr<const SXSequencerPattern> pattern);
    // Frees the snapshots the render side has let go of.
    void collect();
    // Takes the newest snapshot published, if any, and answers the one to play.
    const SXSequencerPattern& current();

private:
    static constexpr std::size_t kRetiredCapacity = 8;

    std::atomic<const SXSequencerPattern*> pending_{nullptr};
    const SXSequencerPattern* current_;  // render side
    std::array<std::atomic<const SXSequencerPattern*>, kRetiredCapacity> retired_{};
    std::atomic<std::size_t> retiredWritten_{0};  // by the render side
    std::atomic<std::size_t> retiredRead_{0};     // by the control side
};
