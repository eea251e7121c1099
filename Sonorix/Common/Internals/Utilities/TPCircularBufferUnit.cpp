/*
 * Keeps units of varying size in a byte ring by putting a small header before each payload. The
 * producer calls Head, fills the payload and then calls Produce, which reads the size back from
 * the header in the ring; the consumer calls Tail, reads, and then calls Consume. Both sides turn
 * a header into a byte count through unitBytes, so they step over a unit by the same rule.
 */
#include "TPCircularBufferUnit.h"

#include <cstddef>
#include <cstring>

namespace {

struct UnitHeader {
    int32_t size;
    int32_t userValue;
};
static_assert(sizeof(UnitHeader) == 8);

UnitHeader headerAt(const void* at) {
    // Copied rather than read through a pointer because payloads are not padded: after a 5-byte
    // payload the next header starts 13 bytes on, at an address that may not be aligned for an
    // int32_t.
    UnitHeader header;
    std::memcpy(&header, at, sizeof header);
    return header;
}

// A header that names a size the ring cannot hold is not trusted: the unit takes the whole filled space.
uint32_t unitBytes(const UnitHeader& header, uint32_t available) {
    const uint64_t bytes = uint64_t(uint32_t(header.size)) + sizeof(UnitHeader);
    return header.size < 0 || bytes > available ? available : uint32_t(bytes);
}

}  // namespace

void* TPCircularBufferUnitHead(TPCircularBuffer* ring, const int32_t* userValue, int32_t size) {
    if (size < 0) return nullptr;
    uint32_t space = 0;
    void* head = TPCircularBufferHead(ring, &space);
    if (!head || uint64_t(space) < uint64_t(size) + sizeof(UnitHeader)) return nullptr;
    // The ring's head does not move here, so a second call before Produce overwrites this unit.
    const UnitHeader header{size, userValue ? *userValue : 0};
    std::memcpy(head, &header, sizeof header);
    return static_cast<std::byte*>(head) + sizeof header;
}

void TPCircularBufferUnitProduce(TPCircularBuffer* ring) {
    uint32_t space = 0;
    void* head = TPCircularBufferHead(ring, &space);
    if (!head || space < sizeof(UnitHeader)) return;
    // Needs a unit prepared by Head; otherwise whatever bytes lie at the head are read as its
    // size.
    TPCircularBufferProduce(ring, unitBytes(headerAt(head), space));
}

void* TPCircularBufferUnitTail(TPCircularBuffer* ring, int32_t* userValue, int32_t* size) {
    uint32_t filled = 0;
    void* tail = TPCircularBufferTail(ring, &filled);
    if (!tail || filled < sizeof(UnitHeader)) return nullptr;
    const UnitHeader header = headerAt(tail);
    if (userValue) *userValue = header.userValue;
    if (size) *size = header.size;
    return static_cast<std::byte*>(tail) + sizeof(UnitHeader);
}

void TPCircularBufferUnitConsume(TPCircularBuffer* ring) {
    uint32_t filled = 0;
    void* tail = TPCircularBufferTail(ring, &filled);
    if (!tail) return;
    // Fewer than 8 bytes cannot hold a header, so they are dropped whole and the ring ends up
    // empty instead of stuck on a fragment.
    TPCircularBufferConsume(ring, filled < sizeof(UnitHeader) ? filled : unitBytes(headerAt(tail), filled));
}
