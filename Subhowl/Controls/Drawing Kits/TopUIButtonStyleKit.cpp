/*
 * Paints a bordered body and centres the label on it, all in canvas points scaled to the frame.
 */
#include "TopUIButtonStyleKit.h"

#include "StyleKitCanvas.h"
#include "StyleKitDrawing.h"
#include "UIGraphics.h"

using namespace StyleKitDrawing;

void TopUIButtonStyleKit::drawUIButton(const CGRect& frame, ResizingBehavior resizing, bool isOn,
                                       const std::string& text, CGFloat textSize, const UIColor& onColor) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const StyleKitCanvas canvas(*context, frame, resizing, {70, 34});

    const UIColor off = UIColor::white(0.169, 1);
    const UIColor border = UIColor::white(0.067, 1);

    const CGRect bodyRect(2, 2, 66, 30);
    UIBezierPath body = UIBezierPath::roundedRect(bodyRect, 2);
    (isOn ? onColor : off).setFill();
    body.fill();
    border.setStroke();
    body.setLineWidth(1);
    body.stroke();

    // textSize is in canvas points too, so the label grows with the button; what does not fit the
    // body is clipped.
    drawCentredText(*context, text, bodyRect, font("AvenirNext-Regular", textSize), UIColor::lightGray());
}
