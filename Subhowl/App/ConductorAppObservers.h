#pragma once

#include <memory>
#include <string>

#include "Notification.h"

class Conductor;

// What only the standalone app's conductor observes on the default notification centre: route changes of the
// audio session (an output device added or removed restarts the engine) and the application resigning and
// regaining the active state (the conductor sleeps and wakes). The observations last as long as this object;
// the app keeps it beside its conductor. The conductor is held weakly.
class ConductorAppObservers {
public:
    static std::unique_ptr<ConductorAppObservers> addAppObservers(const std::shared_ptr<Conductor>& conductor);
    explicit ConductorAppObservers(std::weak_ptr<Conductor> conductor);
    ~ConductorAppObservers();
    ConductorAppObservers(const ConductorAppObservers&) = delete;
    ConductorAppObservers& operator=(const ConductorAppObservers&) = delete;

    // On the thread that delivers the notification: a new output device (reason 1) or one gone (reason 2) stops
    // and starts the engine, errors ignored; every readable reason is then posted as "AudioRouteChange" on the
    // private centre with the conductor as object. Without a readable reason: a "deboog: " line on stderr.
    static void handleRouteChange(Conductor& conductor, const Notification& notification);
    static std::string describe(const Notification& notification);

private:
    void observe();

    std::weak_ptr<Conductor> conductor_;
};
