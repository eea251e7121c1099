#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ClosedRange.h"
#include "NSCoder.h"
#include "UIView.h"

namespace SonorixUI {

// The value model of the module's value controls: a value held in a range, its normalised twin `val` (0…1
// through the taper), optional discrete values it snaps to, a name and display format, and the drag state.
// It draws nothing and maps no touch to a value; a subclass (the slider) does both and calls `callback` when
// the user changes the value. Main thread only.
class SXPropertyControl : public UIView {
public:
    using Callback = std::function<void(double)>;

    // The value is taken as given: neither clamped nor snapped until it is next assigned.
    SXPropertyControl(std::string property, double value, ClosedRange<double> range, double taper,
                      std::string format, const CGRect& frame, Callback callback);
    // Defaults everywhere; `val` stays 0.
    explicit SXPropertyControl(const CGRect& frame);
    explicit SXPropertyControl(const NSCoder& coder);

    // The value the control was created with.
    double initialValue() const { return initialValue_; }
    double value() const { return value_; }
    // Clamps to the range, snaps to the nearest discrete value (the earlier on a tie; the first when none is
    // within 1,000,000; an entry outside the range is taken as it is), renormalises `val` and redraws.
    void setValue(double value);
    double val() const { return val_; }
    void setVal(double val);
    ClosedRange<double> range() const { return range_; }
    // Renormalises `val` from the unchanged value, which may now lie outside the range.
    void setRange(ClosedRange<double> range);
    double taper() const { return taper_; }
    void setTaper(double taper) { taper_ = taper; }
    const std::string& property() const { return property_; }
    void setProperty(std::string property) { property_ = std::move(property); }
    const std::string& format() const { return format_; }
    void setFormat(std::string format) { format_ = std::move(format); }
    CGFloat fontSize() const { return fontSize_; }
    void setFontSize(CGFloat size) { fontSize_ = size; }
    const Callback& callback() const { return callback_; }
    void setCallback(Callback callback) { callback_ = std::move(callback); }
    const std::vector<double>& discreteValues() const { return discreteValues_; }
    // Applies from the next assignment of the value on.
    void setDiscreteValues(std::vector<double> values) { discreteValues_ = std::move(values); }
    bool isDragging() const { return isDragging_; }
    void setIsDragging(bool dragging) { isDragging_ = dragging; }
    CGPoint lastTouch() const { return lastTouch_; }
    void setLastTouch(CGPoint p) { lastTouch_ = p; }

    // A random value of the range (lower + width × k / 1,000,000), through the value's rules; the callback is
    // not told.
    virtual double randomize();

    // Starts a drag and hands the touches on to touchesMoved, so a subclass moves the value to the touch.
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    // Ends the drag when there is a touch. A cancelled touch leaves the drag set.
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

private:
    double normalizedValue() const;

    double initialValue_ = 0;
    double value_ = 0;
    double val_ = 0;
    ClosedRange<double> range_{0, 1};
    double taper_ = 1;
    std::string property_ = "Property";
    std::string format_ = "%0.3f";
    CGFloat fontSize_ = 20;
    Callback callback_;
    std::vector<double> discreteValues_;
    bool isDragging_ = false;
    CGPoint lastTouch_;
};

}  // namespace SonorixUI
