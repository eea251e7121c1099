#pragma once

#include "MIDITypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// A bounded single-producer, single-consumer ring of MIDI events (a tag, a time stamp and the event's
// bytes), lock-free on both sides and allocation-free after construction, so that a JACK process
// callback may fill or drain it. An event that does not fit is dropped and counted, never partly stored.
class MIDIEventRing {
public:
    struct Header {
        MIDITimeStamp time = 0;
        uint32_t tag = 0;
        uint32_t size = 0;
    };
    static constexpr std::size_t kHeaderSize = sizeof(Header);

    // The capacity in bytes is rounded up to a power of two; each event takes its size plus kHeaderSize.
    explicit MIDIEventRing(std::size_t capacity);
    MIDIEventRing(const MIDIEventRing&) = delete;
    MIDIEventRing& operator=(const MIDIEventRing&) = delete;

    std::size_t capacity() const noexcept { return buffer_.size(); }
    // The largest event that can ever be stored.
    std::size_t largestEvent() const noexcept { return capacity() - kHeaderSize; }

    // Producer side. False (and counted) when the event does not fit in the space left.
    bool push(uint32_t tag, MIDITimeStamp time, const Byte* bytes, std::size_t size) noexcept;
    uint64_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

    // Consumer side. The front event's header, false when empty.
    bool front(Header& header) const noexcept;
    // Copies the front event's bytes into `out` (at most `outCapacity`, never more than the event holds),
    // removes the event and returns the number of bytes copied. 0 when empty.
    std::size_t pop(Byte* out, std::size_t outCapacity) noexcept;
    // Removes the front event unread.
    void discard() noexcept;

private:
    void copyIn(uint64_t at, const void* from, std::size_t size) noexcept;
    void copyOut(uint64_t at, void* to, std::size_t size) const noexcept;

    std::vector<Byte> buffer_;
    std::size_t mask_ = 0;
    alignas(64) std::atomic<uint64_t> head_{0};  // written by the producer
    alignas(64) std::atomic<uint64_t> tail_{0};  // written by the consumer
    std::atomic<uint64_t> dropped_{0};
};
