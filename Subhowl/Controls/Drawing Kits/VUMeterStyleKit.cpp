#include "VUMeterStyleKit.h"

#include <array>

#include "StyleKitCanvas.h"
#include "UIBezierPath.h"
#include "UIColor.h"
#include "UIGraphics.h"
#include "UIImage.h"

namespace {
struct SegmentLook {
    const char* imageName;
    // Painted where the image cannot be loaded, so the meter still shows the level.
    UIColor standIn;
};

const SegmentLook& lookOf(int segment, bool lit) {
    static const SegmentLook yellow{"yellow_on.png", UIColor(0.965, 0.847, 0.196, 1)};
    static const SegmentLook orange{"orange_on.png", UIColor(0.965, 0.576, 0.157, 1)};
    static const SegmentLook red{"red_on.png", UIColor(0.902, 0.200, 0.157, 1)};
    static const SegmentLook off{"black_off.png", UIColor::white(0.1, 1)};
    if (!lit) return off;
    if (segment <= 3) return yellow;
    if (segment <= 6) return orange;
    return red;
}
}  // namespace

void VUMeterStyleKit::drawVUMeter(const CGRect& frame, ResizingBehavior resizing, CGFloat knobValue) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const StyleKitCanvas canvas(*context, frame, resizing, {30, 110});

    // Segment 1 at the bottom, segment 9 at the top.
    constexpr std::array<CGFloat, 9> segmentY{96, 85, 74, 61, 50, 39, 26, 14, 2};
    for (int k = 1; k <= 9; ++k) {
        const CGRect rect(2, segmentY[size_t(k - 1)], 25, 9);
        const bool lit = knobValue > k / 10.0;
        const SegmentLook& look = lookOf(k, lit);
        context->saveGState();
        context->clip(rect);
        if (auto image = UIImage::named(look.imageName)) {
            const CGSize size = image->size();
            // Only the bottom segment draws its image once; the others tile it from the corner.
            context->draw(*image->cgImage(), CGRect(rect.minX(), rect.minY(), size.width, size.height), k > 1);
        } else {
            look.standIn.setFill();
            UIBezierPath::rect(rect).fill();
        }
        context->restoreGState();
    }
}
