#pragma once

#include "UIColor.h"

// The colour `fraction` of the way from `color` to `other`, alpha included. A component a colour cannot give
// counts as 1. The kits make the middle stops of their gradients with it.
UIColor mixed(const UIColor& color, const UIColor& other, CGFloat fraction);
