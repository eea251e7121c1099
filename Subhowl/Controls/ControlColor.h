#pragma once

#include "UIColor.h"

// The controls' fixed colours are given as red, green and blue on the 0 ... 255 scale.
constexpr UIColor rgb255(double red, double green, double blue, double alpha = 1) {
    return {red / 255, green / 255, blue / 255, alpha};
}
