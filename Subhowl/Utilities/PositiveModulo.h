#pragma once

#include <cstdint>

// Wraps an index into 0 ... count - 1, also from below: stepping back from the first of 20 presets (-1) gives
// the last (19). A count of 0 (an empty list) gives 0, and a negative count is taken by its size; no step leaves
// the 64-bit range, whatever the index.
std::int64_t positiveModulo(std::int64_t index, std::int64_t count);
