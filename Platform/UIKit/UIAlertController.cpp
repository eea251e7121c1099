/*
 * Builds an alert's view once, from the title, message and actions present when it loads, so later
 * changes to those do not show in it. The backdrop fills the screen and keeps the panel centred,
 * and the panel stacks the texts above the buttons. A button tap, Escape and a permitted touch off
 * the panel all end in performAction() with an index, which dismisses the alert and hands the
 * action over to run as the dismissal's completion.
 */
#include "UIAlertController.h"

#include <algorithm>
#include <limits>

#include "NSString.h"
#include "UIButton.h"
#include "UIDarkStyle.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UITouch.h"

UIAlertController::UIAlertController(std::optional<std::string> title, std::optional<std::string> message, Style style)
    : title_(std::move(title)), message_(std::move(message)), style_(style) {
    setModalPresentationStyle(UIModalPresentationStyle::overFullScreen);
}

// A null action is dropped here, so the loops over actions_ can use each entry unchecked.
void UIAlertController::addAction(std::shared_ptr<UIAlertAction> action) {
    if (action) actions_.push_back(std::move(action));
}

std::vector<std::string> UIAlertController::actionTitles() const {
    std::vector<std::string> out;
    for (const auto& a : actions_) out.push_back(a->title());
    return out;
}

bool UIAlertController::performAction(size_t index) {
    if (index >= actions_.size() || !actions_[index]->isEnabled()) return false;
    // Dismissing may release the last outside reference to this alert; this one keeps it alive
    // until the call returns.
    auto keep = shared_from_this();
    // The completion holds the action itself, not the alert, so the handler can still run once the
    // alert is gone.
    auto action = actions_[index];
    dismiss(true, [action] { action->run(); });
    return true;
}

// The first action with the title decides: if it is disabled the result is false, even when a
// later one of the same title is enabled.
bool UIAlertController::performAction(const std::string& title) {
    for (size_t i = 0; i < actions_.size(); ++i)
        if (actions_[i]->title() == title) return performAction(i);
    return false;
}

bool UIAlertController::accessibilityPerformEscape() {
    // The first cancel-style action decides here too; a disabled one makes Escape do nothing.
    for (size_t i = 0; i < actions_.size(); ++i)
        if (actions_[i]->style() == UIAlertAction::Style::cancel) return performAction(i);
    return actions_.size() == 1 && performAction(size_t(0));
}

namespace {
class AlertBackdrop : public UIView {
public:
    // Weak, since the alert holds this view: a strong reference back would keep both alive for
    // good.
    AlertBackdrop(CGRect frame, std::weak_ptr<UIAlertController> alert) : UIView(frame), alert_(std::move(alert)) {}
    // The alert is modal: touches off the panel go nowhere, but for closing one that closes on them. Those on the
    // panel beside its buttons come here too, and leave it open.
    void touchesBegan(const UITouchSet& touches, UIEvent*) override {
        const auto alert = alert_.lock();
        if (!alert || !alert->closesOnTouchOff() || subviews().empty()) return;
        const CGRect panel = subviews().front()->frame();
        // One touch off the panel is enough, and returning at once keeps several from pressing the
        // button twice.
        for (const auto& touch : touches)
            if (!panel.contains(touch->location(this))) {
                alert->accessibilityPerformEscape();
                return;
            }
    }
    void touchesMoved(const UITouchSet&, UIEvent*) override {}
    void touchesEnded(const UITouchSet&, UIEvent*) override {}
    void touchesCancelled(const UITouchSet&, UIEvent*) override {}
    void layoutSubviews() override {
        if (auto panel = subviews().empty() ? nullptr : subviews().front()) {
            // The panel keeps the size loadView() gave it and only its origin moves: 270 wide in
            // bounds of 390, it starts at x = 60.
            const CGRect f = panel->frame();
            panel->setFrame({(bounds().width() - f.width()) / 2, (bounds().height() - f.height()) / 2, f.width(), f.height()});
        }
    }

private:
    std::weak_ptr<UIAlertController> alert_;
};

// The width is fixed and the height unbounded, so the result is the height of the whole wrapped
// text.
CGFloat textHeight(const std::string& text, const UIFont& font, CGFloat width) {
    return NSString(text).boundingRect({width, std::numeric_limits<CGFloat>::max()},
                                       NSStringDrawingOptions::usesLineFragmentOrigin, {font, std::nullopt, std::nullopt}).height();
}
}  // namespace

void UIAlertController::loadView() {
    constexpr CGFloat width = 270, pad = 16, buttonHeight = 44;
    auto backdrop = std::make_shared<AlertBackdrop>(
        UIScreen::main().bounds(), std::static_pointer_cast<UIAlertController>(shared_from_this()));
    backdrop->setBackgroundColor(UIColor::white(0, 0.4));
    auto panel = std::make_shared<UIView>();
    panel->setBackgroundColor(UIDarkStyle::surface);
    panel->layer().setCornerRadius(13);
    panel->setClipsToBounds(true);
    // The top of the next element; once the buttons are counted it is the panel's height.
    CGFloat y = pad;
    auto addText = [&](const std::optional<std::string>& text, const UIFont& font, CGFloat gap) {
        // A missing or empty text takes up neither height nor gap.
        if (!text || text->empty()) return;
        auto label = std::make_shared<UILabel>();
        label->setText(*text);
        label->setFont(font);
        label->setNumberOfLines(0);
        label->setTextAlignment(NSTextAlignment::center);
        // Measured at the label's own width, 270 - 2 * 16 = 238, so that the wrapped lines fit its
        // frame.
        const CGFloat h = textHeight(*text, font, width - 2 * pad);
        label->setFrame({pad, y, width - 2 * pad, h});
        panel->addSubview(label);
        y += h + gap;
    };
    addText(title_, UIFont::boldSystemFont(17), 4);
    addText(message_, UIFont::systemFont(13), 0);
    y += pad;

    // Two buttons share a row, at x = 0 and 135. Any other number is stacked: three sit at y, y +
    // 44 and y + 88 and add 132 to the panel.
    const bool sideBySide = actions_.size() == 2;
    for (size_t i = 0; i < actions_.size(); ++i) {
        const auto& action = actions_[i];
        auto button = std::make_shared<UIButton>();
        button->setTitle(action->title());
        button->setTitleColor(action->style() == UIAlertAction::Style::destructive ? UIDarkStyle::destructive : UIDarkStyle::tint);
        if (action->style() == UIAlertAction::Style::cancel) button->titleLabel()->setFont(UIFont::boldSystemFont(17));
        else button->titleLabel()->setFont(UIFont::systemFont(17));
        button->setEnabled(action->isEnabled());
        button->layer().setBorderWidth(0.5);
        button->layer().setBorderColor(UIDarkStyle::separator.cgColor());
        if (sideBySide) button->setFrame({i * width / 2, y, width / 2, buttonHeight});
        else button->setFrame({0, y + i * buttonHeight, width, buttonHeight});
        // The button belongs to the alert's own view, so it holds the alert weakly. The index
        // stays right because actions are only ever appended.
        std::weak_ptr<UIViewController> weak = weak_from_this();
        button->addTarget([weak, i](UIControl&, UIEvent*) {
            if (auto self = std::static_pointer_cast<UIAlertController>(weak.lock())) self->performAction(i);
        }, UIControlEvents::touchUpInside);
        panel->addSubview(button);
    }
    if (!actions_.empty()) y += sideBySide ? buttonHeight : buttonHeight * CGFloat(actions_.size());
    // The origin is provisional: the backdrop's layoutSubviews() centres the panel.
    panel->setFrame({0, 0, width, y});
    backdrop->addSubview(panel);
    setView(backdrop);
}
