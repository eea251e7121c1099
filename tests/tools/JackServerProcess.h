#pragma once

// A dummy JACK server this process starts, as a child it reaps: `jackd --no-realtime -n NAME -d dummy` and the
// driver's options, its messages into a file. Should this process end first, killed outright too, the server is
// asked to quit.

#include "SpawnedProcess.h"

#include <sys/types.h>

#include <string>
#include <vector>

class JackServerProcess {
public:
    JackServerProcess(const std::string& name, const std::vector<std::string>& driverOptions,
                      const std::string& messagesFile);
    JackServerProcess(const JackServerProcess&) = delete;
    JackServerProcess& operator=(const JackServerProcess&) = delete;

    // 0 when jackd could not be run.
    pid_t pid() const { return pid_; }
    // Whether it still runs; one that ended is reaped here.
    bool running();
    // Asks it to quit and waits for it; kills it past 30 s. How it ended.
    const std::string& stop();
    // How it ended, once it did (empty while it runs): "exit <status>" ("exit 0" after a clean quit),
    // "signal <number>", or "killed" when it had to be.
    const std::string& ended() const { return ended_; }

private:
    SpawnedProcess process_;
    pid_t pid_;
    std::string ended_;
};
