#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ClosedRange.h"
#include "NSCoder.h"
#include "SXLifetime.h"
#include "SXSlider.h"
#include "SXStepper.h"
#include "SXTouchCallbacks.h"
#include "UIFont.h"
#include "UILabel.h"
#include "UIStackView.h"

namespace SonorixUI {

// One value edited three ways: a slider, and a "Coarse" and a "Fine" stepper below it, under a name and a
// value label. Whichever sub-control changes the value, the control reports it and writes it into the other
// two directly, so they do not report it again. Main thread only.
class SXCoarseFineSlider : public UIView, public SXTouchCallbacks {
public:
    using Callback = std::function<void(double)>;

    // Both build the sub-controls in the frame given, taking ten palette colours.
    explicit SXCoarseFineSlider(const CGRect& frame);
    explicit SXCoarseFineSlider(const NSCoder& coder);

    // Shown by the name label from the next layout pass on.
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // The fonts below are given to the sub-controls when they are built.
    const std::optional<UIFont>& titleFont() const { return titleFont_; }
    void setTitleFont(std::optional<UIFont> font) { titleFont_ = std::move(font); }
    const std::optional<UIFont>& valueFont() const { return valueFont_; }
    void setValueFont(std::optional<UIFont> font) { valueFont_ = std::move(font); }
    const std::optional<UIFont>& buttonLabelFont() const { return buttonLabelFont_; }
    void setButtonLabelFont(std::optional<UIFont> font) { buttonLabelFont_ = std::move(font); }
    const std::optional<UIFont>& buttonFont() const { return buttonFont_; }
    void setButtonFont(std::optional<UIFont> font) { buttonFont_ = std::move(font); }
    // printf-style, one double (see formatValue).
    const std::string& stringFormat() const { return stringFormat_; }
    void setStringFormat(std::string format) { stringFormat_ = std::move(format); }
    CGFloat buttonBorderWidth() const { return buttonBorderWidth_; }
    void setButtonBorderWidth(CGFloat width) { buttonBorderWidth_ = width; }
    const std::shared_ptr<SXStepper>& coarseStepper() const { return coarseStepper_; }
    const std::shared_ptr<SXStepper>& fineStepper() const { return fineStepper_; }
    const std::shared_ptr<SXSlider>& slider() const { return slider_; }
    const std::shared_ptr<UILabel>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<UILabel>& valueLabel() const { return valueLabel_; }
    CGFloat buttonPercent() const { return buttonPercent_; }
    void setButtonPercent(CGFloat percent) { buttonPercent_ = percent; }
    CGFloat labelPercent() const { return labelPercent_; }
    void setLabelPercent(CGFloat percent) { labelPercent_ = percent; }
    const std::shared_ptr<UIStackView>& buttons() const { return buttons_; }

    double minimum() const { return minimum_; }
    // The slider takes the range at once (its value is clamped only at the next layout pass), the steppers
    // the bound. A minimum above the maximum, also in passing while both change, leaves the slider on the
    // last range that was valid.
    void setMinimum(double minimum);
    double maximum() const { return maximum_; }
    void setMaximum(double maximum);
    double coarseIncrement() const { return coarseIncrement_; }
    void setCoarseIncrement(double increment);
    double fineIncrement() const { return fineIncrement_; }
    void setFineIncrement(double increment);
    double currentValue() const { return currentValue_; }
    // Queues the value label's refresh; the slider takes the value at the next layout pass, the steppers never.
    void setCurrentValue(double value);

    // Called with the new value whenever a sub-control changes it; the sub-controls' touch callbacks reach
    // this control's.
    const Callback& callback() const { return callback_; }
    void setCallback(Callback callback) { callback_ = std::move(callback); }

    // Sets every part to the value without calling any callback (the slider clamps it to its range).
    virtual void reset(double to);
    // Sets both steppers to the value without calling any callback.
    virtual void setStable(double value);

    static constexpr bool requiresConstraintBasedLayout() { return true; }
    void prepareForInterfaceBuilder() override;
    void layoutSubviews() override;
    void draw(const CGRect& rect) override;
    // Labels in the top quarter, the slider in the second, the steppers' row in the bottom half.
    virtual void placeSubviews(const CGRect& rect);

private:
    enum class Source { coarse, fine, slider };
    void buildSubviews();
    void applyFonts();
    // Reports x, then writes it into the two sub-controls that did not produce it.
    void forward(double x, Source source);
    // minimum…maximum, or the last range that was valid while the minimum lies above the maximum.
    ClosedRange<double> validRange();

    std::string name_ = "CoarseFineSlider";
    std::optional<UIFont> titleFont_ = UIFont::systemFont(UIFont::systemFontSize);
    std::optional<UIFont> valueFont_ = UIFont::systemFont(UIFont::systemFontSize);
    std::optional<UIFont> buttonLabelFont_ = UIFont::systemFont(UIFont::systemFontSize);
    std::optional<UIFont> buttonFont_ = UIFont::boldSystemFont(24);
    std::string stringFormat_ = "%.3f";
    CGFloat buttonBorderWidth_ = 3;
    std::shared_ptr<SXStepper> coarseStepper_;
    std::shared_ptr<SXStepper> fineStepper_;
    std::shared_ptr<SXSlider> slider_;
    std::shared_ptr<UILabel> nameLabel_;
    std::shared_ptr<UILabel> valueLabel_;
    CGFloat buttonPercent_ = 0.5;
    CGFloat labelPercent_ = 0.25;
    std::shared_ptr<UIStackView> buttons_;
    double minimum_ = -2;
    double maximum_ = 2;
    double coarseIncrement_ = 1;
    double fineIncrement_ = 0.1;
    double currentValue_ = 1;
    Callback callback_;
    ClosedRange<double> lastValidRange_{-2, 2};
    SXLifetime lifetime_;
};

}  // namespace SonorixUI
