#pragma once

#include "CGContext.h"
#include "ResizingBehavior.h"

// The prologue and epilogue every kit with a design canvas shares: saves the context, moves and scales it so that
// the canvas lands where `resizing` places it inside `frame`, and restores the context when the drawing ends.
class StyleKitCanvas {
public:
    StyleKitCanvas(CGContext& context, const CGRect& frame, ResizingBehavior resizing, CGSize canvas);
    ~StyleKitCanvas();
    StyleKitCanvas(const StyleKitCanvas&) = delete;
    StyleKitCanvas& operator=(const StyleKitCanvas&) = delete;

    CGContext& context() const { return context_; }
    const CGRect& resizedFrame() const { return resizedFrame_; }
    // Context shadows ignore the transform, so every shadow offset and blur is multiplied by this.
    CGFloat shadowScale() const { return shadowScale_; }

private:
    CGContext& context_;
    CGRect resizedFrame_;
    CGFloat shadowScale_;
};
