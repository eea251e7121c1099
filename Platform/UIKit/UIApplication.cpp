#include "UIApplication.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "DesktopCommand.h"
#include "DispatchQueue.h"
#include "NSException.h"
#include "UIScreen.h"
#include "UIApplicationDelegate.h"
#include "UIWindow.h"
#include "UIWindowHost.h"

UIApplication& UIApplication::shared() {
    static UIApplication app;
    return app;
}

void UIApplication::setIdleTimerDisabled(bool d) {
    idleTimerDisabled_.store(d, std::memory_order_relaxed);
    if (auto w = keyWindow())
        if (auto host = UIWindowHost::hostOf(*w)) host->setScreenSaverInhibited(d);
}

void UIApplication::open(const std::string& url, const std::map<std::string, std::string>&,
                         std::function<void(bool)> completion) {
    if (opener_) {
        const bool ok = opener_(url);
        if (completion) DispatchQueue::main().async([completion, ok] { completion(ok); });
        return;
    }
    DesktopCommand::run("xdg-open", {url}, std::move(completion));
}

namespace {
// The signal that asked to quit, 0 for none.
std::atomic<int> quitRequested{0};
extern "C" void requestQuit(int signal) { quitRequested.store(signal); }

// Ctrl-C in the terminal and a polite kill end the run loop the way closing the window does.
class QuitSignals {
public:
    QuitSignals() {
        quitRequested.store(0);
        struct sigaction action {};
        action.sa_handler = requestQuit;
        sigemptyset(&action.sa_mask);
        // Restarted: a signal that lands in the middle of a library's read or write (a JACK request on any thread)
        // must not break it off. The loop's wait for events is never restarted, so it still wakes at once.
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &previousInt_);
        sigaction(SIGTERM, &action, &previousTerm_);
    }
    ~QuitSignals() {
        sigaction(SIGINT, &previousInt_, nullptr);
        sigaction(SIGTERM, &previousTerm_, nullptr);
    }

private:
    struct sigaction previousInt_ {}, previousTerm_ {};
};

std::string programName(int argc, char** argv) {
    if (argc < 1 || !argv || !argv[0] || !*argv[0]) return "the program";
    const std::string path = argv[0];
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

int UIApplicationMain(int argc, char** argv, std::shared_ptr<UIApplicationDelegate> delegate) {
    auto& app = UIApplication::shared();
    app.setDelegate(delegate);
    // From the start: a Ctrl-C while the app launches also ends it through its delegate.
    QuitSignals signals;
    // The main interface comes first, as on the platform: a window of the screen's size on the display. Without
    // a display the app ends here, before its delegate has touched audio, MIDI or files.
    auto window = std::make_shared<UIWindow>(UIScreen::main().bounds());
    std::unique_ptr<UIWindowHost> host;
    UIWindowHost::Options options;
    // Desktops name the window's program by the name it was started under, as X programs do.
    if (argc >= 1 && argv && argv[0] && *argv[0]) options.resourceName = programName(argc, argv);
    try {
        host = UIWindowHost::open(window, options);
    } catch (const NSException& e) {
        std::fprintf(stderr, "%s\nTo run it without a screen, give it a virtual one: xvfb-run %s\n",
                     e.reason().c_str(), programName(argc, argv).c_str());
        return 1;
    }
    if (delegate) {
        delegate->setWindow(window);
        if (!delegate->didFinishLaunching(app)) return 1;
    }
    if (window->rootViewController()) window->makeKeyAndVisible();
    // The user's requests to end go through the delegate; a polite kill (the session ending) does not wait.
    const auto allowed = [&] { return !delegate || delegate->shouldTerminate(app); };
    host->setCloseRequestHandler(allowed);
    while (!app.isTerminateRequested() && host->processEvents(1.0 / 60.0)) {
        const int signal = quitRequested.exchange(0);
        if (signal == SIGTERM || (signal != 0 && allowed())) break;
    }
    app.clearTerminateRequest();
    // Closed first: what the delegate does last (a save that waits for another program) shows no window that
    // stops answering.
    host->close();
    if (delegate) delegate->willTerminate(app);
    return 0;
}
