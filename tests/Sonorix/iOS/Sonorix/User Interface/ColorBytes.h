#pragma once

// Colours as a design tool writes them: 8-bit red, green and blue.

#include "CGColor.h"

inline CGColor bytes(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }
