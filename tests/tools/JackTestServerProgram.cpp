// jack_test_server: the one way the tests and the test scripts start a JACK server of their own and give its name
// back (see JackServerGuard.h).
//
//   jack_test_server serve NAME MESSAGES-FILE [DRIVER-OPTION...]
//       Runs `jackd --no-realtime -n NAME -d dummy` with the options (by default -r 48000 -p 256), its messages
//       into the file, and guards it for the calling process, talking on standard input and output. The process
//       started ends at once; the guard goes on in a session of its own.
//   jack_test_server give-back NAME [DRIVER-OPTION...]
//       For a server of that name that died holding its entry in JACK's registry (one the scripts started): gives
//       the name back. Exit status 0 when no dead entry of the name is left, 2 otherwise.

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
    if (command == "give-back") return JackServerGuard::giveBackName(argv[2], driverOptions(argc, argv, 3)) ? 0 : 2;
    if (command != "serve" || argc < 4) {
        std::fprintf(stderr, "usage: %s serve NAME MESSAGES-FILE [DRIVER-OPTION...]\n"
                             "       %s give-back NAME [DRIVER-OPTION...]\n", argv[0], argv[0]);
        return 64;
    }
    // Out of the caller's process tree, so that whatever kills the caller with the processes it started (ctest's
    // timeout does) does not reach the guard; its parent is then whoever adopts orphans.
    JackServerGuard guard(argv[2], argv[3], driverOptions(argc, argv, 4));
    const pid_t owner = getppid();
    const pid_t detached = fork();
    if (detached < 0) return 1;
    if (detached > 0) _exit(0);
    setsid();
    closefrom(3);
    return guard.serve(owner);
}
