/*
 * Stores each event as a header followed by its bytes in a circular buffer. head_ and tail_ are
 * running byte counts that are never wrapped; copyIn() and copyOut() mask them into buffer
 * positions. push() moves head_ only after copying in, and pop() moves tail_ only after copying
 * out, so neither side touches bytes the other is still using.
 */
#include "MIDIEventRing.h"

#include <algorithm>
#include <bit>
#include <cstring>

MIDIEventRing::MIDIEventRing(std::size_t capacity)
    : buffer_(std::bit_ceil(std::max(capacity, 2 * kHeaderSize)), 0) {
    mask_ = buffer_.size() - 1;
}

void MIDIEventRing::copyIn(uint64_t at, const void* from, std::size_t size) noexcept {
    // With capacity 128, at 250 and size 16, start is 122: 6 bytes fill the end and 10 go to the
    // front.
    std::size_t start = std::size_t(at) & mask_;
    std::size_t first = std::min(size, buffer_.size() - start);
    std::memcpy(buffer_.data() + start, from, first);
    std::memcpy(buffer_.data(), static_cast<const Byte*>(from) + first, size - first);
}

void MIDIEventRing::copyOut(uint64_t at, void* to, std::size_t size) const noexcept {
    std::size_t start = std::size_t(at) & mask_;
    std::size_t first = std::min(size, buffer_.size() - start);
    std::memcpy(to, buffer_.data() + start, first);
    std::memcpy(static_cast<Byte*>(to) + first, buffer_.data(), size - first);
}

bool MIDIEventRing::push(uint32_t tag, MIDITimeStamp time, const Byte* bytes, std::size_t size) noexcept {
    uint64_t head = head_.load(std::memory_order_relaxed);
    // Acquire pairs with the release in pop(), so freed bytes were read out before they are
    // overwritten.
    uint64_t tail = tail_.load(std::memory_order_acquire);
    std::size_t space = capacity() - std::size_t(head - tail);
    if (size > largestEvent() || (size > 0 && !bytes) || kHeaderSize + size > space) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    Header header{time, tag, uint32_t(size)};
    copyIn(head, &header, kHeaderSize);
    if (size > 0) copyIn(head + kHeaderSize, bytes, size);
    head_.store(head + kHeaderSize + size, std::memory_order_release);
    return true;
}

bool MIDIEventRing::front(Header& header) const noexcept {
    uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (head_.load(std::memory_order_acquire) == tail) return false;
    copyOut(tail, &header, kHeaderSize);
    return true;
}

std::size_t MIDIEventRing::pop(Byte* out, std::size_t outCapacity) noexcept {
    Header header;
    if (!front(header)) return 0;
    uint64_t tail = tail_.load(std::memory_order_relaxed);
    std::size_t copied = out ? std::min<std::size_t>(header.size, outCapacity) : 0;
    if (copied > 0) copyOut(tail + kHeaderSize, out, copied);
    // Steps over the whole event even when fewer bytes were copied, so tail_ lands on the next
    // header and the uncopied rest is lost.
    tail_.store(tail + kHeaderSize + header.size, std::memory_order_release);
    return copied;
}

void MIDIEventRing::discard() noexcept { pop(nullptr, 0); }
