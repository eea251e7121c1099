/*
 * Keeps a value and its normalised twin in step and asks for a redraw when either changes.
 * Assigning a value clamps, snaps and then renormalises, while a new range only renormalises. The
 * touch handlers track the drag and request drawing, leaving the mapping from touch to value, and
 * the callback, to a subclass.
 */
#include "SXPropertyControl.h"

#include <cmath>

#include "SXValueConversions.h"

namespace SonorixUI {

SXPropertyControl::SXPropertyControl(std::string property, double value, ClosedRange<double> range, double taper,
                                     std::string format, const CGRect& frame, Callback callback)
    : UIView(frame), initialValue_(value), value_(value), range_(range), taper_(taper),
      property_(std::move(property)), format_(std::move(format)), callback_(std::move(callback)) {
    // Computed in the body because val_ is declared before range_ and taper_, which the
    // normalisation reads.
    val_ = normalizedValue();
    setNeedsDisplay();
}

SXPropertyControl::SXPropertyControl(const CGRect& frame) : UIView(frame) {}

SXPropertyControl::SXPropertyControl(const NSCoder& coder) : UIView(coder.frame()) {}

double SXPropertyControl::normalizedValue() const { return normalized(value_, range_, taper_); }

void SXPropertyControl::setValue(double value) {
    value_ = range_.clamp(value);
    if (!discreteValues_.empty()) {
        size_t best = 0;
        double bestDistance = 1'000'000;
        for (size_t i = 0; i < discreteValues_.size(); ++i) {
            const double distance = std::abs(discreteValues_[i] - value_);
            // Strictly less keeps the earlier entry on a tie: with entries 0 and 1, a value of 0.5
            // becomes 0.
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        value_ = discreteValues_[best];
    }
    val_ = normalizedValue();
    setNeedsDisplay();
}

void SXPropertyControl::setVal(double val) {
    // The value itself stays as it was, and the next setValue overwrites this number.
    val_ = val;
    setNeedsDisplay();
}

void SXPropertyControl::setRange(ClosedRange<double> range) {
    range_ = range;
    val_ = normalizedValue();
    setNeedsDisplay();
}

double SXPropertyControl::randomize() {
    setValue(random(range_));
    setNeedsDisplay();
    return value_;
}

void SXPropertyControl::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    isDragging_ = true;
    // A virtual call, so a subclass's override runs with the drag flag already set.
    touchesMoved(touches, event);
}

void SXPropertyControl::touchesMoved(const UITouchSet&, UIEvent*) { setNeedsDisplay(); }

void SXPropertyControl::touchesEnded(const UITouchSet& touches, UIEvent*) {
    if (touches.empty()) return;
    isDragging_ = false;
    setNeedsDisplay();
}

}  // namespace SonorixUI
