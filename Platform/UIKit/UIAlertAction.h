#pragma once

#include <functional>
#include <memory>
#include <string>

// One button of an alert: its title, style and what it does.
class UIAlertAction {
public:
    enum class Style { defaultStyle, cancel, destructive };
    using Handler = std::function<void(UIAlertAction&)>;

    UIAlertAction(std::string title, Style style, Handler handler = nullptr)
        : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}
    static std::shared_ptr<UIAlertAction> make(std::string title, Style style, Handler handler = nullptr) {
        return std::make_shared<UIAlertAction>(std::move(title), style, std::move(handler));
    }

    const std::string& title() const { return title_; }
    Style style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    // Runs the handler (the alert dismisses itself first).
    void run() { if (handler_) handler_(*this); }

private:
    std::string title_;
    Style style_;
    Handler handler_;
    bool enabled_ = true;
};
