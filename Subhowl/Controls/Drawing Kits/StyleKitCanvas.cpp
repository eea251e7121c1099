/*
 * Maps design-canvas coordinates onto a frame for the object's lifetime, so it must outlive the
 * drawing.
 */
#include "StyleKitCanvas.h"

#include <algorithm>

StyleKitCanvas::StyleKitCanvas(CGContext& context, const CGRect& frame, ResizingBehavior resizing, CGSize canvas)
    : context_(context) {
    context_.saveGState();
    resizedFrame_ = resizing.apply(CGRect(0, 0, canvas.width, canvas.height), frame);
    // Moved before scaling, so the offset stays in the frame's units.
    context_.translateBy(resizedFrame_.minX(), resizedFrame_.minY());
    const CGFloat sx = resizedFrame_.width() / canvas.width;
    const CGFloat sy = resizedFrame_.height() / canvas.height;
    context_.scaleBy(sx, sy);
    // The smaller factor wins: scales of 2 and 1.5 give 1.5.
    shadowScale_ = std::min(sx, sy);
}

StyleKitCanvas::~StyleKitCanvas() { context_.restoreGState(); }
