#pragma once

#include <string>
#include <vector>

// A device of the system on the current route, as the audio session describes it: JACK ports are grouped
// by the client that owns them ("system"), one port per group, its channels being the JACK ports.
struct AudioDevicePort {
    std::string type;  // the session's port type names: "LineOut" for playback, "LineIn" for capture
    std::string name;  // the owning client's name ("system")
    std::string uid;   // "<client>:playback" or "<client>:capture"
    std::vector<std::string> channels;  // full JACK port names, in the server's order

    bool operator==(const AudioDevicePort&) const = default;
};

// Why the route changed: the values of the session's route change reasons.
enum class AudioDeviceRouteChangeReason : int {
    unknown = 0,
    newDeviceAvailable = 1,
    oldDeviceUnavailable = 2,
    routeConfigurationChange = 8,
};
