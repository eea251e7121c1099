#include "PositiveModulo.h"

std::int64_t positiveModulo(std::int64_t index, std::int64_t count) {
    if (count == 0) return 0;
    // The remainder's size is below the count's, so adding the count once brings a negative one into range
    // without overflow; the lowest count has no positive twin and is handled apart.
    if (count == INT64_MIN) return index >= 0 ? index : index - INT64_MIN;
    if (count < 0) count = -count;
    const std::int64_t remainder = index % count;
    return remainder < 0 ? remainder + count : remainder;
}
