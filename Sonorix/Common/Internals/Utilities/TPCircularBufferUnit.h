#pragma once

#include "TPCircularBuffer.h"

#include <cstdint>

// Variable-size units on a byte ring: each unit is an 8-byte header (payload size, user value; both Int32)
// followed by its payload. The ring maps its memory twice, so a unit is one block even across the wrap. On a
// ring without memory every call does nothing or returns null.

// Producer: the payload area of a new unit of `size` bytes, its header written (user value 0 when none is
// given), or null when the free space is smaller than size + 8. The unit is not visible until produced.
void* TPCircularBufferUnitHead(TPCircularBuffer* ring, const int32_t* userValue, int32_t size);
// Producer: makes the unit prepared at the head visible.
void TPCircularBufferUnitProduce(TPCircularBuffer* ring);
// Consumer: the payload of the oldest unit (its user value and size through the pointers given), or null.
void* TPCircularBufferUnitTail(TPCircularBuffer* ring, int32_t* userValue, int32_t* size);
// Consumer: removes the oldest unit.
void TPCircularBufferUnitConsume(TPCircularBuffer* ring);
