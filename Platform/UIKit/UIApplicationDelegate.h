#pragma once

#include <memory>

class UIApplication;
class UIWindow;

// The app's delegate: told when launching finished and when the app is about to end; holds the app window.
class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual bool didFinishLaunching(UIApplication&) { return true; }
    // The user asked the app to end (closed its window, or Ctrl-C in its terminal; a polite kill ends it without
    // asking): true ends it. False keeps it running, the window open, asked again at the next such request; the
    // delegate may end it itself later (UIApplication::terminate()).
    virtual bool shouldTerminate(UIApplication&) { return true; }
    // The run loop has ended (the window closed, or a quit signal), the window is closed, and the process ends next,
    // its objects destroyed as it exits: what works on threads of its own is to be stopped here.
    virtual void willTerminate(UIApplication&) {}
    std::shared_ptr<UIWindow> window() const { return window_; }
    void setWindow(std::shared_ptr<UIWindow> w) { window_ = std::move(w); }

private:
    std::shared_ptr<UIWindow> window_;
};
