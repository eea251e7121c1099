#pragma once

// Runs one dummy JACK server for an owner (a test, a test script) and sees it end cleanly, giving its name back to
// JACK's registry when it did not, whatever becomes of the owner. It serves from a process of its own, out of the
// owner's process tree: a crash or an abort of the owner, or ctest's timeout killing the owner with everything it
// started, leaves it to stop the server. It is the server's parent, so that the ended server is reaped at once
// (a server nobody reaps is counted as running by JACK).
//
// The owner talks to it through its standard input and output, a line each way:
//   the guard says     "started <pid>" first (or "ended ..." when jackd cannot be run);
//                      "ended <how>" when the server ends before it is asked;
//   "stop"             stops the server (asked to quit, waited for, killed only after 30 s); the guard says
//                      "stopped <how>" once it ended (or had ended);
//   "finish"           stops the server if it still runs, gives its name back if its entry was left behind, says
//                      "done clean", "done given back" or "done lost" (the entry stays), and ends.
// The end of its input, the owner's end (its process, not only a thread) and SIGTERM, SIGINT or SIGHUP finish too.
// <how>: "exit <status>" or "signal <number>", or "killed" when it had to be killed; a clean quit is "exit 0".
// The server is started so that it is asked to quit (SIGTERM) when the guard itself ends, killed outright too.
//
// Watching a name instead, the guard starts no server: it guards whatever server another program starts under the
// name (the player scripts a test runs). It says "watching" first; finishing, it asks a server that still holds
// the name to quit (killed after 30 s), waits until it is gone, and then, as above, gives the name back if it was
// left behind and says "done ...".

#include "JackServerProcess.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

class JackServerGuard {
public:
    // The server's name, the file its messages go to and the dummy driver's options.
    JackServerGuard(std::string name, std::string messagesFile, std::vector<std::string> driverOptions);

    // Serves the owner (a process) until it finishes; the program's exit status: 0, or 2 when the name could not be
    // given back.
    int serve(pid_t owner);
    // The same, watching the name for the owner without starting a server.
    int watch(pid_t owner);

    // For a server the guard did not start: when the registry holds the name for a process that no longer runs, a
    // server of that name takes the entry over and quits. Whether no dead entry of the name is left.
    static bool giveBackName(const std::string& name, const std::vector<std::string>& driverOptions);

private:
    enum class Finish { clean, givenBack, lost };

    int guard(pid_t owner, bool startsServer);
    void watchOwner(pid_t owner);
    bool ownerEnded() const;
    // Reads what came on the input without waiting longer than `milliseconds`; false once it ended.
    bool takeInput(int milliseconds);
    void handle(const std::string& command);
    void noteEnding();
    void endServerHoldingTheName();
    Finish finish();
    static void say(const std::string& line);

    std::string name_;
    std::string messagesFile_;
    std::vector<std::string> driverOptions_;
    std::optional<JackServerProcess> server_;
    std::string ended_;  // how the server ended, once it did
    bool ranUntilAsked_ = true;
    int ownerWatch_ = -1;
    pid_t owner_ = 0;
    std::string input_;
    bool finishing_ = false;
};
