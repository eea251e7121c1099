#pragma once

#include <functional>
#include <string>
#include <vector>

// The desktop's own commands (xdg-open, xdg-email), found on $PATH and run without a shell, so that what they are
// given (an address) is never read as a command. The command runs on its own: whether it ended well is told on
// the main queue, which looks a few times a second, so that one that stays open (a mail program or browser
// started in the foreground) never holds up the caller. Its standard output goes nowhere; its errors reach
// ours. Main thread.
class DesktopCommand {
public:
    // Whether `program` is an executable file in one of $PATH's folders.
    static bool isOnPath(const std::string& program);
    // Starts `program` with `arguments`; `finished` (when given) gets true once it has ended with status 0, false
    // when it could not be started or ended otherwise.
    static void run(const std::string& program, const std::vector<std::string>& arguments,
                    std::function<void(bool)> finished = nullptr);
};
