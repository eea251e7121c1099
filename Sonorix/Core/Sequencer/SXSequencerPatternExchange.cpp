/*
 * Passes each snapshot from pending_ to current_ and then into the retired ring, after which it is
 * the control side's to delete. The destructor frees all three places, so both sides must have
 * finished by then.
 */
#include "SXSequencerPatternExchange.h"

SXSequencerPatternExchange::SXSequencerPatternExchange() : current_(new SXSequencerPattern()) {}

SXSequencerPatternExchange::~SXSequencerPatternExchange() {
    collect();
    delete pending_.load(std::memory_order_acquire);
    delete current_;
}

void SXSequencerPatternExchange::publish(std::unique_ptr<const SXSequencerPattern> pattern) {
    collect();
    // A snapshot still waiting was never played: it is this side's to free.
    delete pending_.exchange(pattern.release(), std::memory_order_acq_rel);
}

void SXSequencerPatternExchange::collect() {
    // Both counters only grow and are reduced just to index: written 9 and read 3 mean six
    // waiting, the next slot being 9 % 8 = 1.
    std::size_t read = retiredRead_.load(std::memory_order_relaxed);
    const std::size_t written = retiredWritten_.load(std::memory_order_acquire);
    for (; read != written; ++read) delete retired_[read % kRetiredCapacity].load(std::memory_order_relaxed);
    retiredRead_.store(read, std::memory_order_release);
}

const SXSequencerPattern& SXSequencerPatternExchange::current() {
    if (pending_.load(std::memory_order_relaxed)) {
        const std::size_t written = retiredWritten_.load(std::memory_order_relaxed);
        // Room is checked before taking, since the replaced snapshot must have a slot to go to.
        if (written - retiredRead_.load(std::memory_order_acquire) < kRetiredCapacity) {
            if (const auto* next = pending_.exchange(nullptr, std::memory_order_acq_rel)) {
                retired_[written % kRetiredCapacity].store(current_, std::memory_order_relaxed);
                retiredWritten_.store(written + 1, std::memory_order_release);
                current_ = next;
            }
        }
    }
    return *current_;
}
