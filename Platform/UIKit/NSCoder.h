#pragma once

#include "CGGeometry.h"

// What a storyboard scene hands to a view's storyboard initialiser: the frame it was laid out with. Views made
// this way may differ from views made from a frame in code (gesture recognisers, layers, limits), so the two
// initialisers stay apart, as on the platform.
class NSCoder {
public:
    explicit NSCoder(const CGRect& frame = CGRect::zero()) : frame_(frame) {}
    const CGRect& frame() const { return frame_; }

private:
    CGRect frame_;
};
