/*
 * Checks a byte ring that can be read and written as one block even across its end. A writer asks
 * Head for a place and the free byte count, fills it and reports the bytes with Produce; a reader
 * does the same with Tail and Consume. A null pointer means no room at the write end or no data at
 * the read end.
 */
#include "TPCircularBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

TEST(TPCircularBuffer, TheRequestedLengthIsRoundedUpToPagesAndAllOfItIsFree) {
    TPCircularBuffer ring;
    ASSERT_TRUE(TPCircularBufferInit(&ring, 4608));
    // 4608 is 4096 + 512, so 4096-byte pages give 8192. Larger pages give more, hence a lower
    // bound and a remainder instead of an exact length.
    EXPECT_GE(ring.length, 4608u);
    EXPECT_EQ(ring.length % 4096, 0u);
    uint32_t space = 0, filled = 1;
    EXPECT_NE(TPCircularBufferHead(&ring, &space), nullptr);
    EXPECT_EQ(space, ring.length);
    EXPECT_EQ(TPCircularBufferTail(&ring, &filled), nullptr);
    EXPECT_EQ(filled, 0u);
}

// Bytes written across the end of the ring come back in order as one block, and the fill count follows.
TEST(TPCircularBuffer, ARegionAcrossTheWrapIsContiguous) {
    TPCircularBuffer ring;
    ASSERT_TRUE(TPCircularBufferInit(&ring, 1));
    const uint32_t length = ring.length;
    uint32_t space = 0, filled = 0;
    // Move both ends to 100 bytes before the end.
    TPCircularBufferProduce(&ring, length - 100);
    // Consuming as much as was produced empties the ring but leaves both ends at length - 100.
    TPCircularBufferConsume(&ring, length - 100);

    std::vector<unsigned char> bytes(300);
    // The values wrap after 255, so byte i holds i mod 256.
    std::iota(bytes.begin(), bytes.end(), 0);
    void* head = TPCircularBufferHead(&ring, &space);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(space, length);
    // 100 bytes fit before the end; the other 200 go past it and land at the start of the ring.
    std::memcpy(head, bytes.data(), bytes.size());
    TPCircularBufferProduce(&ring, 300);

    void* tail = TPCircularBufferTail(&ring, &filled);
    ASSERT_EQ(tail, head);
    EXPECT_EQ(filled, 300u);
    EXPECT_EQ(std::memcmp(tail, bytes.data(), bytes.size()), 0);
    // The part past the end is the start of the ring.
    EXPECT_EQ(static_cast<unsigned char*>(ring.buffer)[0], 100);
    TPCircularBufferConsume(&ring, 300);
    EXPECT_EQ(TPCircularBufferTail(&ring, &filled), nullptr);
    // length - 100 + 300 wraps to offset 200.
    EXPECT_EQ(static_cast<unsigned char*>(TPCircularBufferHead(&ring, &space)), static_cast<unsigned char*>(ring.buffer) + 200);
}

TEST(TPCircularBuffer, AFullRingHasNoHeadAndOverrunsAreCut) {
    TPCircularBuffer ring;
    ASSERT_TRUE(TPCircularBufferInit(&ring, 1));
    uint32_t space = 0, filled = 0;
    TPCircularBufferProduce(&ring, ring.length + 50);  // no more than is free
    EXPECT_EQ(TPCircularBufferHead(&ring, &space), nullptr);
    EXPECT_EQ(space, 0u);
    TPCircularBufferConsume(&ring, ring.length + 50);
    EXPECT_EQ(TPCircularBufferTail(&ring, &filled), nullptr);
    EXPECT_EQ(ring.fillCount.load(), 0u);
}

TEST(TPCircularBuffer, ARingWithoutMemoryGivesAndTakesNothing) {
    TPCircularBuffer never;  // not initialised
    TPCircularBuffer cleaned;
    ASSERT_TRUE(TPCircularBufferInit(&cleaned, 100));
    TPCircularBufferCleanup(&cleaned);
    for (TPCircularBuffer* ring : {&never, &cleaned}) {
        // Starting at 7 shows that the zeros are written by the calls.
        uint32_t space = 7, filled = 7;
        EXPECT_EQ(TPCircularBufferHead(ring, &space), nullptr);
        EXPECT_EQ(space, 0u);
        TPCircularBufferProduce(ring, 10);
        EXPECT_EQ(TPCircularBufferTail(ring, &filled), nullptr);
        EXPECT_EQ(filled, 0u);
        TPCircularBufferConsume(ring, 10);
        EXPECT_EQ(ring->fillCount.load(), 0u);
    }
    TPCircularBufferCleanup(&cleaned);  // again: harmless
    EXPECT_FALSE(TPCircularBufferInit(&never, UINT32_MAX));  // more than 32-bit offsets reach
    EXPECT_EQ(never.buffer, nullptr);
}

}  // namespace
