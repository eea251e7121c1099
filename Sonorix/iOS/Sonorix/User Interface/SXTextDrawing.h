#pragma once

#include <string>

#include "NSString.h"

namespace SonorixUI {

// Draws the text wrapped to the rectangle's width and centred vertically on its measured height, clipped to
// the rectangle (a text taller than the rectangle loses its top and bottom). Needs a current context.
void drawVerticallyCentred(const std::string& text, const CGRect& rect, const NSStringAttributes& attributes);

}  // namespace SonorixUI
