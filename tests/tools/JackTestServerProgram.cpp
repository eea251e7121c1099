// jack_test_server: the one way the tests and the test scripts start a JACK server of their own, or guard a name
// that the programs they test start servers under, and give the name back (see JackServerGuard.h).
//
//   jack_test_server serve NAME MESSAGES-FILE [DRIVER-OPTION...]
//       Runs `jackd --no-realtime -n NAME -d dummy` with the options (by default -r 48000 -p 256), its messages
//       into the file, and guards it for the calling process, talking on standard input and output. The process
//       started ends at once; the guard goes on in a session of its own.
//   jack_test_server watch NAME [DRIVER-OPTION...]
//       The same for the servers another program starts under the name (the player scripts): it starts none. The
//       options are those a server taking a dead entry of the name over is started with.

#include "JackServerGuard.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> driverOptions(int argc, char** argv, int first) {
    if (argc <= first) return {"-r", "48000", "-p", "256"};
    return {argv + first, argv + argc};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 2 ? argv[1] : "";
    const bool serves = command == "serve" && argc >= 4;
    if (!serves && command != "watch") {
        std::fprintf(stderr, "usage: %s serve NAME MESSAGES-FILE [DRIVER-OPTION...]\n"
                             "       %s watch NAME [DRIVER-OPTION...]\n", argv[0], argv[0]);
        return 64;
    }
    // Out of the caller's process tree, so that whatever kills the caller with the processes it started (ctest's
    // timeout does) does not reach the guard; its parent is then whoever adopts orphans.
    JackServerGuard guard(argv[2], serves ? argv[3] : "", driverOptions(argc, argv, serves ? 4 : 3));
    const pid_t owner = getppid();
    const pid_t detached = fork();
    if (detached < 0) return 1;
    if (detached > 0) _exit(0);
    setsid();
    closefrom(3);
    return serves ? guard.serve(owner) : guard.watch(owner);
}
