#pragma once

// The machine's JACK server registry, read as the JACK server keeps it in shared memory: the process and name of
// each server that took a name. A server takes its name out as it quits; one that dies on the way keeps it, and JACK
// counts the entry as a running server while its process is there at all (ended but not reaped too). The registry
// holds eight entries for the whole machine.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

class JackServerRegistry {
public:
    struct Entry {
        pid_t pid;
        std::string name;  // as the server was started with -n
    };

    // Whether there is a registry this reader knows how to read (there is none before a server first runs).
    static bool readable();
    // The entries now (none when the registry is not readable).
    static std::vector<Entry> entries();
    static std::optional<Entry> entryOf(const std::string& serverName);
    // Whether the registry holds the name for a process that no longer runs (gone, or ended and not reaped): a name
    // no server can take until another server of that name takes the entry over.
    static bool holdsDeadEntry(const std::string& serverName);
    // Whether the process runs: not gone, and not ended awaiting its parent.
    static bool processRuns(pid_t pid);
};
