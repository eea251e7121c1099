/*
 * Keeps a slider and two steppers on one value. Building wires the three sub-controls to
 * forward(), which calls the callback, stores the value and updates the other two; the closures
 * hold a lifetime watch, so one that fires after this control is gone does nothing. Storing a
 * value also queues the label's text on the main queue. Frames set while building are provisional:
 * placeSubviews, run from layout and drawing, replaces them and pushes range and value into the
 * slider.
 */
#include "SXCoarseFineSlider.h"

#include "DispatchQueue.h"
#include "SXLog.h"
#include "SXStylist.h"
#include "SXValueFormat.h"

namespace SonorixUI {

namespace {

// The three shares add up to 1: at height 200 the labels take 0 to 50, the slider 50 to 100 and
// the steppers 100 to 200.
constexpr CGFloat kSliderLabelShare = 0.25;
constexpr CGFloat kSliderShare = 0.25;
constexpr CGFloat kRowShare = 0.5;
constexpr CGFloat kRowSpacing = 10;

void logSliderValue(double value) { SXLog("Course fine slider:", value); }

}  // namespace

SXCoarseFineSlider::SXCoarseFineSlider(const CGRect& frame) : UIView(frame), callback_(logSliderValue) { buildSubviews(); }

SXCoarseFineSlider::SXCoarseFineSlider(const NSCoder& coder) : UIView(coder.frame()), callback_(logSliderValue) {
    buildSubviews();
}

// Remembers the range whenever the bounds are in order. Starting from −2…2, a minimum of 5 exceeds
// 2 and returns −2…2; a maximum of 10 then makes 5…10 valid and stored.
ClosedRange<double> SXCoarseFineSlider::validRange() {
    if (minimum_ <= maximum_) lastValidRange_ = {minimum_, maximum_};
    return lastValidRange_;
}

void SXCoarseFineSlider::buildSubviews() {
    const CGRect F = frame();
    // Used while constructing; the forwarding callbacks replace it once all three sub-controls
    // exist, since forward() touches them.
    const auto ignore = [](double) {};
    coarseStepper_ =
        std::make_shared<SXStepper>("Coarse", currentValue_, minimum_, maximum_, coarseIncrement_, F, false, ignore);
    fineStepper_ =
        std::make_shared<SXStepper>("Fine", currentValue_, minimum_, maximum_, fineIncrement_, F, false, ignore);
    slider_ = std::make_shared<SXSlider>("", currentValue_, validRange(), 1, "",
                                         SXStylist::sharedInstance().nextColor(), F, ignore);

    const auto alive = lifetime_.watch();
    const auto forwarding = [this, alive](Source source) {
        // The closure carries its source, so forward() can leave that sub-control alone.
        return [this, alive, source](double x) {
            if (!alive.expired()) forward(x, source);
        };
    };
    const TouchCallback began = [this, alive] {
        if (!alive.expired()) touchBegan();
    };
    const TouchCallback ended = [this, alive] {
        if (!alive.expired()) touchEnded();
    };
    coarseStepper_->setCallback(forwarding(Source::coarse));
    fineStepper_->setCallback(forwarding(Source::fine));
    slider_->setCallback(forwarding(Source::slider));
    for (const auto& stepper : {coarseStepper_, fineStepper_}) {
        stepper->setTouchBeganCallback(began);
        stepper->setTouchEndedCallback(ended);
        stepper->setBackgroundColor(UIColor::clear());
        stepper->setShowsValue(false);
        stepper->setButtonBorderWidth(buttonBorderWidth_);
    }
    slider_->setTouchBeganCallback(began);
    slider_->setTouchEndedCallback(ended);

    valueLabel_ = std::make_shared<UILabel>(CGRect(F.minX(), F.minY(), F.width(), F.height() * labelPercent_));
    nameLabel_ = std::make_shared<UILabel>(CGRect(F.minX(), F.minY(), F.width(), F.height() * labelPercent_));
    buttons_ = std::make_shared<UIStackView>(CGRect(F.minX(), F.minY(), F.width(), F.height() * buttonPercent_));
    applyFonts();
    addSubview(nameLabel_);
    addSubview(valueLabel_);
    addSubview(slider_);
    addSubview(buttons_);
    buttons_->addArrangedSubview(coarseStepper_);
    buttons_->addArrangedSubview(fineStepper_);
}

void SXCoarseFineSlider::applyFonts() {
    // The steppers have built their labels and buttons already, so these reach only later builds.
    for (const auto& stepper : {coarseStepper_, fineStepper_}) {
        stepper->setLabelFont(buttonLabelFont_);
        stepper->setButtonFont(buttonFont_);
    }
    if (titleFont_) nameLabel_->setFont(*titleFont_);
    if (valueFont_) valueLabel_->setFont(*valueFont_);
}

void SXCoarseFineSlider::forward(double x, Source source) {
    auto keep = weak_from_this().lock();  // the callback may let go of this control
    // Inside the callback currentValue() still returns the old value. x is written afterwards, so
    // a value the callback sets itself is overwritten.
    if (callback_) callback_(x);
    setCurrentValue(x);
    if (source != Source::coarse) coarseStepper_->setCurrentValue(x);
    if (source != Source::fine) fineStepper_->setCurrentValue(x);
    if (source != Source::slider) slider_->setValue(x);
}

// MARK: Observed properties

void SXCoarseFineSlider::setMinimum(double minimum) {
    minimum_ = minimum;
    slider_->setRange(validRange());
    coarseStepper_->setMinimum(minimum);
    fineStepper_->setMinimum(minimum);
}

void SXCoarseFineSlider::setMaximum(double maximum) {
    maximum_ = maximum;
    slider_->setRange(validRange());
    coarseStepper_->setMaximum(maximum);
    fineStepper_->setMaximum(maximum);
}

void SXCoarseFineSlider::setCoarseIncrement(double increment) {
    coarseIncrement_ = increment;
    coarseStepper_->setIncrement(increment);
}

void SXCoarseFineSlider::setFineIncrement(double increment) {
    fineIncrement_ = increment;
    fineStepper_->setIncrement(increment);
}

void SXCoarseFineSlider::setCurrentValue(double value) {
    currentValue_ = value;
    // The text is formatted when the queued task runs, so several changes made before then all
    // show the latest value. The control may be gone by that time, hence the watch.
    DispatchQueue::main().async([this, alive = lifetime_.watch()] {
        if (!alive.expired()) valueLabel_->setText(formatValue(stringFormat_, currentValue_));
    });
}

void SXCoarseFineSlider::reset(double to) {
    setStable(to);
    setCurrentValue(to);
    // The slider may clamp the value while currentValue_ keeps it as given.
    slider_->setValue(to);
}

void SXCoarseFineSlider::setStable(double value) {
    coarseStepper_->setCurrentValue(value);
    fineStepper_->setCurrentValue(value);
}

// MARK: Layout

void SXCoarseFineSlider::prepareForInterfaceBuilder() { setClipsToBounds(true); }

void SXCoarseFineSlider::layoutSubviews() { placeSubviews(bounds()); }

void SXCoarseFineSlider::draw(const CGRect& rect) { placeSubviews(rect); }

void SXCoarseFineSlider::placeSubviews(const CGRect& rect) {
    const CGFloat x = rect.minX(), y = rect.minY(), w = rect.width(), h = rect.height(), bw = buttonBorderWidth_;
    // The two full-width labels share one strip; shifting them in opposite directions insets the
    // name's left edge and the value's right edge by the border width.
    nameLabel_->setFrame(CGRect(x + bw, y, w, kSliderLabelShare * h));
    nameLabel_->setText(name_);
    nameLabel_->setTextAlignment(NSTextAlignment::left);
    valueLabel_->setFrame(CGRect(x - bw, y, w, kSliderLabelShare * h));
    valueLabel_->setTextAlignment(NSTextAlignment::right);
    slider_->setFrame(CGRect(x, y + nameLabel_->frame().height(), w, kSliderShare * h));
    // The range goes before the value, or the value would be clamped to the old range.
    slider_->setRange(validRange());
    slider_->setValue(currentValue_);
    // Reads the heights just assigned, so the labels and slider must be placed first.
    buttons_->setFrame(
        CGRect(x, y + slider_->frame().height() + valueLabel_->frame().height(), w, kRowShare * h));
    buttons_->setAxis(UILayoutConstraintAxis::horizontal);
    buttons_->setDistribution(UIStackView::Distribution::fillEqually);
    buttons_->setSpacing(kRowSpacing);
    // Lays out the steppers in the new row now rather than in a later pass.
    buttons_->layoutIfNeeded();
}

}  // namespace SonorixUI
