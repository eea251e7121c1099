#pragma once

#include "UIColor.h"
#include "UIFont.h"

// The colours and fonts the stock widgets draw with: plain shapes in the app's dark style.
namespace UIDarkStyle {
inline constexpr UIColor background = UIColor::white(0.07, 1);
inline constexpr UIColor surface = UIColor::white(0.17, 1);
inline constexpr UIColor raised = UIColor::white(0.28, 1);
inline constexpr UIColor separator = UIColor::white(0.33, 1);
inline constexpr UIColor text = UIColor::white(1, 1);
inline constexpr UIColor secondaryText = UIColor::white(0.6, 1);
inline constexpr UIColor placeholder = UIColor::white(0.45, 1);
inline constexpr UIColor tint{0.04, 0.52, 1.0, 1};
inline constexpr UIColor destructive{1.0, 0.27, 0.23, 1};
inline UIFont font(CGFloat size = UIFont::labelFontSize) { return UIFont::systemFont(size); }
}  // namespace UIDarkStyle
