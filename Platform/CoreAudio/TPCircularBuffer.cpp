/*
 * Backs a byte ring with a memfd whose pages appear at two adjacent addresses, and moves bytes
 * through it by advancing offsets modulo the length. Data goes from Head and Produce on one side
 * to Tail and Consume on the other; each side moves its own offset first and then publishes the
 * change through fillCount. Init and Cleanup rewrite the fields without synchronization, so
 * neither may overlap with use from either side.
 */
#include "TPCircularBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

namespace {

// The same pages twice in a row: `length` bytes of shared memory mapped at `base` and again right after it.
void* mapTwice(std::size_t length) {
    const int fd = memfd_create("TPCircularBuffer", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    void* result = nullptr;
    if (ftruncate(fd, off_t(length)) == 0) {
        // Reserving both halves in one call yields a free range, so the MAP_FIXED calls below
        // replace only this reservation and no unrelated mapping.
        void* reserved = mmap(nullptr, 2 * length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (reserved != MAP_FAILED) {
            auto* base = static_cast<std::byte*>(reserved);
            const bool first = mmap(base, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == base;
            const bool second =
                first && mmap(base + length, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == base + length;
            if (second)
                result = base;
            else
                munmap(reserved, 2 * length);
        }
    }
    close(fd);  // the mappings keep the memory
    return result;
}

}  // namespace

TPCircularBuffer::~TPCircularBuffer() { TPCircularBufferCleanup(this); }

bool TPCircularBufferInit(TPCircularBuffer* ring, uint32_t length) {
    TPCircularBufferCleanup(ring);
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 5000 becomes 8192, and 0 counts as 1 and becomes 4096.
    const std::size_t rounded = (std::max<std::size_t>(length, 1) + page - 1) / page * page;
    if (rounded > UINT32_MAX / 2) return false;  // offsets and counts are 32-bit
    void* memory = mapTwice(rounded);
    if (!memory) return false;
    ring->buffer = memory;
    ring->length = uint32_t(rounded);
    return true;
}

void TPCircularBufferCleanup(TPCircularBuffer* ring) {
    if (ring->buffer) munmap(ring->buffer, 2 * std::size_t(ring->length));
    ring->buffer = nullptr;
    ring->length = 0;
    ring->head = ring->tail = 0;
    ring->fillCount.store(0, std::memory_order_relaxed);
}

void* TPCircularBufferTail(TPCircularBuffer* ring, uint32_t* availableBytes) {
    const uint32_t filled = ring->buffer ? ring->fillCount.load(std::memory_order_acquire) : 0;
    if (availableBytes) *availableBytes = filled;
    if (filled == 0) return nullptr;
    return static_cast<std::byte*>(ring->buffer) + ring->tail;
}

void TPCircularBufferConsume(TPCircularBuffer* ring, uint32_t amount) {
    if (!ring->buffer) return;
    amount = std::min(amount, ring->fillCount.load(std::memory_order_acquire));
    // With length 4096, tail 4000 and amount 200 the tail wraps to 104. It moves before the count
    // drops, since the lowered count lets the producer overwrite those bytes.
    ring->tail = (ring->tail + amount) % ring->length;
    ring->fillCount.fetch_sub(amount, std::memory_order_acq_rel);
}

void* TPCircularBufferHead(TPCircularBuffer* ring, uint32_t* availableBytes) {
    const uint32_t space = ring->buffer ? ring->length - ring->fillCount.load(std::memory_order_acquire) : 0;
    if (availableBytes) *availableBytes = space;
    if (space == 0) return nullptr;
    return static_cast<std::byte*>(ring->buffer) + ring->head;
}

void TPCircularBufferProduce(TPCircularBuffer* ring, uint32_t amount) {
    if (!ring->buffer) return;
    amount = std::min(amount, ring->length - ring->fillCount.load(std::memory_order_acquire));
    ring->head = (ring->head + amount) % ring->length;
    // The release half publishes the bytes written at the head to the acquiring load in
    // TPCircularBufferTail.
    ring->fillCount.fetch_add(amount, std::memory_order_acq_rel);
}
