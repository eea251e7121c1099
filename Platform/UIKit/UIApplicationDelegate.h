#pragma once

#include <memory>

class UIApplication;
class UIWindow;

// The app's delegate: told when launching finished; holds the app window.
class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual bool didFinishLaunching(UIApplication&) { return true; }
    std::shared_ptr<UIWindow> window() const { return window_; }
    void setWindow(std::shared_ptr<UIWindow> w) { window_ = std::move(w); }

private:
    std::shared_ptr<UIWindow> window_;
};
