/*
 * Draws the marker in a square, width_ serving as its height too.
 */
#include "TouchPoint.h"

#include "TouchPointStyleKit.h"

void TouchPoint::draw(const CGRect&) {
    TouchPointStyleKit::drawTouchPoint(CGRect(x_, y_, width_, width_), ResizingBehavior::uniformFit);
}
