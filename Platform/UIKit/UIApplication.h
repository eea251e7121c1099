#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "UIApplicationState.h"
#include "UIResponder.h"

class UIApplicationDelegate;
class UIWindow;

// The application object: its delegate, key window, idle timer flag, opening URLs and the lifecycle
// notifications (posted as its window is hidden or shown; focus changes nothing).
class UIApplication : public UIResponder {
public:
    static UIApplication& shared();

    std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<UIWindow> keyWindow() const { return keyWindow_.lock(); }
    void setKeyWindow(const std::shared_ptr<UIWindow>& w) { keyWindow_ = w; }

    // Whether the screen saver and power saving should stay away while the app runs.
    // Read on any thread (the conductor's sleep step); set on the main thread.
    bool isIdleTimerDisabled() const { return idleTimerDisabled_.load(std::memory_order_relaxed); }
    void setIdleTimerDisabled(bool d);

    UIApplicationState applicationState() const { return UIApplicationStateProvider::applicationState(); }

    // Opens a URL with the desktop's handler (xdg-open, see DesktopCommand), or with the opener set for tests. The
    // completion gets, on the main queue, whether the opener took it.
    using Opener = std::function<bool(const std::string& url)>;
    void open(const std::string& url, const std::map<std::string, std::string>& options = {},
              std::function<void(bool)> completion = nullptr);
    void setURLOpener(Opener opener) { opener_ = std::move(opener); }

    // Ends the run loop as a quit the delegate allowed does, from the main queue's thread; also before the loop runs.
    void terminate() { terminateRequested_.store(true); }
    // Whether terminate() was called since the loop last ended (or began).
    bool isTerminateRequested() const { return terminateRequested_.load(); }
    void clearTerminateRequest() { terminateRequested_.store(false); }

    // Called by the window's host when a window is shown, minimised or hidden. Hidden or minimised: resign
    // active, enter background. Shown again: enter foreground, become active.
    void windowVisibilityChanged(bool visible) {
        UIApplicationStateProvider::setApplicationState(visible ? UIApplicationState::active
                                                                : UIApplicationState::background);
    }

private:
    UIApplication() = default;

    std::shared_ptr<UIApplicationDelegate> delegate_;
    std::weak_ptr<UIWindow> keyWindow_;
    std::atomic<bool> idleTimerDisabled_{false};
    std::atomic<bool> terminateRequested_{false};
    Opener opener_;
};

// Runs the app as the platform's main interface does: opens a window of the screen's size on the X display, hands
// it to the delegate, runs the delegate's didFinishLaunching, shows the window with the root controller the
// delegate gave it and runs the loop until the window is closed or the process is asked to quit (SIGINT,
// SIGTERM), as far as the delegate allows (shouldTerminate), or until terminate() is called. Returns the process exit status: 0 once the loop ended; 1, with the reason and a hint on stderr, when
// no display can be opened (the delegate is not launched then).
int UIApplicationMain(int argc, char** argv, std::shared_ptr<UIApplicationDelegate> delegate);
