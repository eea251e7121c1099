#include "UIApplication.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <vector>

#include "DispatchQueue.h"
#include "NSException.h"
#include "UIApplicationDelegate.h"
#include "UIWindow.h"
#include "UIWindowHost.h"

extern char** environ;

UIApplication& UIApplication::shared() {
    static UIApplication app;
    return app;
}

void UIApplication::setIdleTimerDisabled(bool d) {
    idleTimerDisabled_ = d;
    if (auto w = keyWindow())
        if (auto host = UIWindowHost::hostOf(*w)) host->setScreenSaverInhibited(d);
}

namespace {
// Starts the desktop's URL handler without a shell, so the URL is never interpreted as a command.
bool xdgOpen(const std::string& url) {
    std::vector<char*> argv{const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

void UIApplication::open(const std::string& url, const std::map<std::string, std::string>&,
                         std::function<void(bool)> completion) {
    const bool ok = opener_ ? opener_(url) : xdgOpen(url);
    if (completion) DispatchQueue::main().async([completion, ok] { completion(ok); });
}

int UIApplicationMain(int, char**, std::shared_ptr<UIApplicationDelegate> delegate) {
    auto& app = UIApplication::shared();
    app.setDelegate(delegate);
    if (delegate && !delegate->didFinishLaunching(app)) return 1;
    auto window = delegate ? delegate->window() : nullptr;
    if (!window) window = app.keyWindow();
    if (!window) {
        std::fprintf(stderr, "UIApplicationMain: the delegate made no window\n");
        return 1;
    }
    try {
        auto host = UIWindowHost::open(window, {});
        host->run();
    } catch (const NSException& e) {
        std::fprintf(stderr, "%s\n", e.reason().c_str());
        return 1;
    }
    return 0;
}
