#include "SXTextDrawing.h"

#include <limits>

#include "UIGraphics.h"

namespace SonorixUI {

void drawVerticallyCentred(const std::string& text, const CGRect& rect, const NSStringAttributes& attributes) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const NSString string(text);
    const CGFloat height = string.boundingRect({rect.width(), std::numeric_limits<CGFloat>::max()},
                                               NSStringDrawingOptions::usesLineFragmentOrigin, attributes)
                               .height();
    context->saveGState();
    context->clip(rect);
    string.draw(CGRect(rect.minX(), rect.minY() + (rect.height() - height) / 2, rect.width(), height), attributes);
    context->restoreGState();
}

}  // namespace SonorixUI
