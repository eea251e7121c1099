#include "UIColorExtension.h"

#include <algorithm>

namespace SonorixUI {

std::optional<UIColor> lighter(const UIColor& color, CGFloat percentage) {
    CGFloat red, green, blue, alpha;
    if (!color.getRed(&red, &green, &blue, &alpha)) return std::nullopt;
    const CGFloat f = percentage / 100;
    return UIColor::extended(std::min<CGFloat>(red + f, 1), std::min<CGFloat>(green + f, 1),
                             std::min<CGFloat>(blue + f, 1), alpha);
}

}  // namespace SonorixUI
