#pragma once

#include <atomic>
#include <cstdint>

// A single-producer, single-consumer byte ring whose memory is mapped twice in a row, so that any region that
// runs past the end of the ring is still one contiguous block: the producer writes at the head, the consumer
// reads at the tail, and neither ever waits. Only the fill count is shared between them (atomic); the head is
// the producer's and the tail the consumer's.
//
//   TPCircularBuffer ring;
//   TPCircularBufferInit(&ring, 4096);                  // the length is rounded up to whole pages
//   uint32_t space;
//   if (void* at = TPCircularBufferHead(&ring, &space)) { write up to `space` bytes at `at`; Produce(n); }
//   uint32_t filled;
//   if (void* at = TPCircularBufferTail(&ring, &filled)) { read up to `filled` bytes; Consume(n); }
//
// A ring whose memory could not be mapped (or was cleaned up) has none: its head and tail are null and
// producing or consuming does nothing.
struct TPCircularBuffer {
    TPCircularBuffer() = default;
    ~TPCircularBuffer();
    TPCircularBuffer(const TPCircularBuffer&) = delete;
    TPCircularBuffer& operator=(const TPCircularBuffer&) = delete;

    void* buffer = nullptr;  // the first of the two mappings; null without memory
    uint32_t length = 0;     // bytes, whole pages
    uint32_t tail = 0;       // consumer's offset
    uint32_t head = 0;       // producer's offset
    std::atomic<uint32_t> fillCount{0};
};

// Maps at least `length` bytes (rounded up to whole pages), releasing memory the ring already held. False
// when the memory could not be had; the ring then has none.
bool TPCircularBufferInit(TPCircularBuffer* ring, uint32_t length);
// Releases the memory; the ring has none afterwards. Safe on a ring without memory.
void TPCircularBufferCleanup(TPCircularBuffer* ring);

// Consumer: the oldest byte and how many bytes are filled; null when empty or without memory.
void* TPCircularBufferTail(TPCircularBuffer* ring, uint32_t* availableBytes);
// Consumer: drops `amount` bytes at the tail (no more than are filled).
void TPCircularBufferConsume(TPCircularBuffer* ring, uint32_t amount);
// Producer: where the next byte goes and how many bytes are free; null when full or without memory.
void* TPCircularBufferHead(TPCircularBuffer* ring, uint32_t* availableBytes);
// Producer: makes `amount` bytes written at the head visible (no more than are free).
void TPCircularBufferProduce(TPCircularBuffer* ring, uint32_t amount);
