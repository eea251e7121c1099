#pragma once

#include <optional>

#include "UIColor.h"

namespace SonorixUI {

// The colour with `percentage` / 100 added to red, green and blue (each capped at 1, with no floor, so a
// negative percentage darkens and may go below 0), alpha kept; none for a colour without RGB components.
std::optional<UIColor> lighter(const UIColor& color, CGFloat percentage);

}  // namespace SonorixUI
