#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "NSCoder.h"
#include "SXButton.h"
#include "SXLifetime.h"
#include "SXTouchCallbacks.h"
#include "UIFont.h"
#include "UILabel.h"
#include "UIStackView.h"

namespace SonorixUI {

// A minus/plus stepper: a title and a value label over a row of two buttons. Each press moves the value by
// `increment` within `minimum`…`maximum` (landing exactly on a bound closer than one step) and reports it;
// presses and releases are reported too. Fonts, border width and `showsValue` are read only while building.
// Main thread only.
class SXStepper : public UIView, public SXTouchCallbacks {
public:
    using Callback = std::function<void(double)>;

    SXStepper(std::string text, double value, double minimum, double maximum, double increment, const CGRect& frame,
              bool showsValue, Callback callback);
    // Builds labels and buttons but shows only the button row.
    explicit SXStepper(const NSCoder& coder);
    // Builds nothing: no labels, no buttons; layout and drawing then do nothing.
    explicit SXStepper(const CGRect& frame);

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    const std::optional<UIFont>& labelFont() const { return labelFont_; }
    void setLabelFont(std::optional<UIFont> font) { labelFont_ = std::move(font); }
    const std::optional<UIFont>& valueFont() const { return valueFont_; }
    void setValueFont(std::optional<UIFont> font) { valueFont_ = std::move(font); }
    // None means the system font of size 12.
    const std::optional<UIFont>& buttonFont() const { return buttonFont_; }
    void setButtonFont(std::optional<UIFont> font) { buttonFont_ = std::move(font); }
    CGFloat buttonBorderWidth() const { return buttonBorderWidth_; }
    void setButtonBorderWidth(CGFloat width) { buttonBorderWidth_ = width; }
    const std::shared_ptr<UILabel>& label() const { return label_; }
    const std::shared_ptr<UILabel>& valueLabel() const { return valueLabel_; }
    const std::shared_ptr<UIStackView>& buttons() const { return buttons_; }
    bool showsValue() const { return showsValue_; }
    void setShowsValue(bool shows) { showsValue_ = shows; }
    const std::shared_ptr<SXButton>& plusButton() const { return plusButton_; }
    const std::shared_ptr<SXButton>& minusButton() const { return minusButton_; }
    double currentValue() const { return currentValue_; }
    // Queues on the main queue a refresh of the value label, which shows the value of that moment as "%.3f".
    void setCurrentValue(double value);
    double increment() const { return increment_; }
    void setIncrement(double increment) { increment_ = increment; }
    double minimum() const { return minimum_; }
    void setMinimum(double minimum) { minimum_ = minimum; }
    double maximum() const { return maximum_; }
    void setMaximum(double maximum) { maximum_ = maximum; }
    // After every press, with the new value (also when a bound kept it unchanged); the touch-began callback
    // follows it, and a button's release calls the touch-ended one.
    const Callback& callback() const { return callback_; }
    void setCallback(Callback callback) { callback_ = std::move(callback); }

    static constexpr bool requiresConstraintBasedLayout() { return true; }
    void prepareForInterfaceBuilder() override;
    void layoutSubviews() override;
    void draw(const CGRect& rect) override;

    // Title and value share the top 30 % of the rectangle, the button row fills the rest; the value label
    // shows the value in its shortest form.
    virtual void placeSubviews(const CGRect& rect);

private:
    void buildLabels(const CGRect& frame);
    // Takes four palette colours: each button's own default and the colour it is given.
    void buildButtons(const CGRect& frame);
    void step(double direction);

    std::string text_ = "Stepper";
    std::optional<UIFont> labelFont_ = UIFont::systemFont(UIFont::systemFontSize);
    std::optional<UIFont> valueFont_ = UIFont::systemFont(UIFont::systemFontSize);
    std::optional<UIFont> buttonFont_ = UIFont::boldSystemFont(24);
    CGFloat buttonBorderWidth_ = 3;
    std::shared_ptr<UILabel> label_;
    std::shared_ptr<UILabel> valueLabel_;
    std::shared_ptr<UIStackView> buttons_;
    bool showsValue_ = true;
    std::shared_ptr<SXButton> plusButton_;
    std::shared_ptr<SXButton> minusButton_;
    double currentValue_ = 0.5;
    double increment_ = 0.1;
    double minimum_ = 0;
    double maximum_ = 1;
    Callback callback_;
    SXLifetime lifetime_;
};

}  // namespace SonorixUI
