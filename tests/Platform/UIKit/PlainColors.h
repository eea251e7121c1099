#pragma once

// Full-strength colours whose pixels a test can tell apart at a glance.

#include "CGColor.h"

inline const CGColor red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 1}, black{0, 0, 0, 1},
    clear{0, 0, 0, 0};
