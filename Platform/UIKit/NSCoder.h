#pragma once

#include "CGGeometry.h"

// What a storyboard scene keeps of one view: its frame. A scene builder makes a view from it with the view's
// storyboard initialiser, then sets the view's published properties through their plain setters.
class NSCoder {
public:
    explicit NSCoder(const CGRect& frame = CGRect::zero()) : frame_(frame) {}
    const CGRect& frame() const { return frame_; }

private:
    CGRect frame_;
};
