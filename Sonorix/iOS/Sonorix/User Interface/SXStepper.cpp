#include "SXStepper.h"

#include "DispatchQueue.h"
#include "SXLog.h"
#include "SXStylist.h"
#include "SXValueFormat.h"

namespace SonorixUI {

namespace {

constexpr CGFloat kStepperLabelShare = 0.3;
constexpr CGFloat kButtonShare = 0.7;

void logStepperValue(double value) { SXLog("SXStepper callback:", value); }

}  // namespace

SXStepper::SXStepper(std::string text, double value, double minimum, double maximum, double increment,
                     const CGRect& frame, bool showsValue, Callback callback)
    : UIView(frame), text_(std::move(text)), showsValue_(showsValue), currentValue_(value), increment_(increment),
      minimum_(minimum), maximum_(maximum), callback_(std::move(callback)) {
    buildLabels(frame);
    buildButtons(frame);
    addSubview(label_);
    if (showsValue_) addSubview(valueLabel_);
}

SXStepper::SXStepper(const NSCoder& coder) : UIView(coder.frame()), callback_(logStepperValue) {
    buildLabels(this->frame());
    buildButtons(this->frame());
}

SXStepper::SXStepper(const CGRect& frame) : UIView(frame), callback_(logStepperValue) {}

void SXStepper::setCurrentValue(double value) {
    currentValue_ = value;
    DispatchQueue::main().async([this, alive = lifetime_.watch()] {
        if (alive.expired() || !valueLabel_) return;
        valueLabel_->setText(formatValue("%.3f", currentValue_));
    });
}

void SXStepper::buildLabels(const CGRect& frame) {
    label_ = std::make_shared<UILabel>(frame);
    if (labelFont_) label_->setFont(*labelFont_);
    valueLabel_ = std::make_shared<UILabel>(frame);
    if (valueFont_) valueLabel_->setFont(*valueFont_);
    buttons_ = std::make_shared<UIStackView>(frame);
    buttons_->setAxis(UILayoutConstraintAxis::horizontal);
    buttons_->setDistribution(UIStackView::Distribution::fillEqually);
    buttons_->setSpacing(1);
}

void SXStepper::buildButtons(const CGRect& frame) {
    const CGRect half(0, 0, frame.width() / 2, frame.height());
    auto action = [this, alive = lifetime_.watch()](double direction) {
        return [this, alive, direction](SXButton&) {
            if (!alive.expired()) step(direction);
        };
    };
    auto release = [this, alive = lifetime_.watch()](SXButton&) {
        if (alive.expired()) return;
        auto keep = weak_from_this().lock();  // the callback may let go of the stepper
        touchEnded();
    };
    auto& stylist = SXStylist::sharedInstance();
    plusButton_ = std::make_shared<SXButton>("+", stylist.nextColor(), half, action(+1));
    plusButton_->setReleaseCallback(release);
    minusButton_ = std::make_shared<SXButton>("-", stylist.nextColor(), half, action(-1));
    minusButton_->setReleaseCallback(release);
    for (const auto& button : {plusButton_, minusButton_}) {
        button->setFont(buttonFont_.value_or(UIFont::systemFont(12)));
        button->setBorderWidth(buttonBorderWidth_);
    }
    buttons_->addArrangedSubview(minusButton_);
    buttons_->addArrangedSubview(plusButton_);
    addSubview(buttons_);
}

void SXStepper::step(double direction) {
    auto keep = weak_from_this().lock();  // the callbacks may let go of the stepper
    const double room = direction > 0 ? maximum_ - currentValue_ : currentValue_ - minimum_;
    const double size = room < increment_ ? room : increment_;
    setCurrentValue(currentValue_ + direction * size);
    if (callback_) callback_(currentValue_);
    touchBegan();
}

void SXStepper::prepareForInterfaceBuilder() { setClipsToBounds(true); }

void SXStepper::layoutSubviews() { placeSubviews(bounds()); }

void SXStepper::draw(const CGRect& rect) { placeSubviews(rect); }

void SXStepper::placeSubviews(const CGRect& rect) {
    if (!label_ || !buttons_) return;
    const CGFloat inset = minusButton_ ? minusButton_->borderWidth() : 0;
    const CGFloat x = rect.minX(), y = rect.minY(), w = rect.width(), h = rect.height();
    label_->setFrame(CGRect(x + inset, y, w, kStepperLabelShare * h));
    label_->setText(text_);
    label_->setTextAlignment(NSTextAlignment::left);
    if (valueLabel_) {
        valueLabel_->setFrame(CGRect(x - inset, y, w, kStepperLabelShare * h));
        valueLabel_->setText(SXLogText(currentValue_));
        valueLabel_->setTextAlignment(NSTextAlignment::right);
    }
    buttons_->setFrame(CGRect(x, y + label_->frame().height(), w, kButtonShare * h));
}

}  // namespace SonorixUI
