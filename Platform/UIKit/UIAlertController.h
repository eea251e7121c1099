#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UIAlertAction.h"
#include "UIViewController.h"

// An alert: title, message and buttons in a panel over a dimmed window. Pressing a button dismisses the alert,
// then runs the action's handler. Present it like any controller.
class UIAlertController : public UIViewController {
public:
    enum class Style { actionSheet, alert };

    UIAlertController(std::optional<std::string> title, std::optional<std::string> message, Style style);
    static std::shared_ptr<UIAlertController> make(std::optional<std::string> title, std::optional<std::string> message,
                                                   Style style = Style::alert) {
        return std::make_shared<UIAlertController>(std::move(title), std::move(message), style);
    }

    const std::optional<std::string>& alertTitle() const { return title_; }
    void setAlertTitle(std::optional<std::string> t) { title_ = std::move(t); }
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> m) { message_ = std::move(m); }
    Style preferredStyle() const { return style_; }
    void addAction(std::shared_ptr<UIAlertAction> action);
    const std::vector<std::shared_ptr<UIAlertAction>>& actions() const { return actions_; }
    std::vector<std::string> actionTitles() const;

    // What pressing the button of action `index` does (tests call it directly). False when there is none or it
    // is disabled.
    bool performAction(size_t index);
    bool performAction(const std::string& title);
    // Escape presses the cancel-style button, or the only button of a notice; an alert asking for a choice
    // without one stays.
    bool accessibilityPerformEscape() override;
    // A notice that asks nothing need not hold the window: a touch off its panel closes it, as its one button
    // would, as a touch off a pop-over closes that. Off by default: a touch off an alert's panel goes nowhere.
    bool closesOnTouchOff() const { return closesOnTouchOff_; }
    void setClosesOnTouchOff(bool closes) { closesOnTouchOff_ = closes; }

    void loadView() override;

private:
    std::optional<std::string> title_;
    std::optional<std::string> message_;
    Style style_;
    std::vector<std::shared_ptr<UIAlertAction>> actions_;
    bool closesOnTouchOff_ = false;
};
