#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "PositiveModulo.h"

namespace {

TEST(PositiveModuloTests, WrapsIntoTheCountFromBothSides) {
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::int64_t index, count, wrapped;
    } cases[] = {
        {7, 5, 2},  {5, 5, 0},   {-1, 5, 4},  {-5, 5, 0},  {-6, 5, 4}, {-11, 5, 4}, {0, 5, 0},
        {-1, 20, 19}, {20, 20, 0}, {3, 1, 0},  {-3, 1, 0},
        // An empty list gives 0 rather than a division by zero.
        {0, 0, 0}, {9, 0, 0}, {-9, 0, 0},
        // The 64-bit ends: no sum leaves the range.
        {lowest, 5, 2},  {highest, 5, 2},  {lowest, highest, highest - 1}, {highest, highest, 0},
        {-1, highest, highest - 1}, {lowest, lowest, 0}, {-1, lowest, highest}, {highest, lowest, highest},
    };
    for (const auto& c : cases)
        EXPECT_EQ(positiveModulo(c.index, c.count), c.wrapped) << c.index << " over " << c.count;
}

}  // namespace
