/*
 * Ties notifications of the audio session and the application to a conductor for as long as the
 * observer object lives. The factory builds the object and registers three handlers under its
 * address; they lock a weak reference on delivery, so a late notification does nothing once the
 * conductor is gone. Resigning and regaining the active state go straight to the conductor's sleep
 * and wake, while a route change may restart the engine first and is then passed on to the private
 * centre.
 */
#include "ConductorAppObservers.h"

#include "AVAudioSessionTypes.h"
#include "Conductor.h"
#include "LocalNotificationCenter.h"
#include "NotificationCenter.h"
#include "SXManager.h"
#include "UIApplicationState.h"

#include <cstdio>
#include <exception>
#include <sstream>

std::unique_ptr<ConductorAppObservers> ConductorAppObservers::addAppObservers(const std::shared_ptr<Conductor>& conductor) {
    auto observers = std::make_unique<ConductorAppObservers>(conductor);
    observers->observe();
    return observers;
}

ConductorAppObservers::ConductorAppObservers(std::weak_ptr<Conductor> conductor) : conductor_(std::move(conductor)) {}

// The registrations are keyed by this object's address, so they have to go before another object
// can take it.
ConductorAppObservers::~ConductorAppObservers() { NotificationCenter::defaultCenter().removeObserver(this); }

void ConductorAppObservers::observe() {
    auto& center = NotificationCenter::defaultCenter();
    // The handlers capture this copy instead of the object, so none of them reads a member.
    auto weak = conductor_;
    center.addObserver(this, AVAudioSessionRouteChangeNotification, nullptr, [weak](const Notification& n) {
        if (auto conductor = weak.lock()) handleRouteChange(*conductor, n);
    });
    center.addObserver(this, UIApplicationWillResignActiveNotification, nullptr, [weak](const Notification&) {
        if (auto conductor = weak.lock()) conductor->sleepIfNeeded();
    });
    center.addObserver(this, UIApplicationDidBecomeActiveNotification, nullptr, [weak](const Notification&) {
        if (auto conductor = weak.lock()) conductor->wakeIfNeeded();
    });
}

void ConductorAppObservers::handleRouteChange(Conductor& conductor, const Notification& notification) {
    // Null when no reason can be read as an unsigned long; that ends the handling before any
    // restart or post.
    const auto* reason = notification.value<unsigned long>(AVAudioSessionRouteChangeReasonKey);
    if (!reason) {
        std::fprintf(stderr, "deboog: Got a ROUTE CHANGE but non-standard info %s\n", describe(notification).c_str());
        return;
    }
    const auto newDevice = static_cast<unsigned long>(AVAudioSessionRouteChangeReason::newDeviceAvailable);
    const auto oldDevice = static_cast<unsigned long>(AVAudioSessionRouteChangeReason::oldDeviceUnavailable);
    if (*reason == newDevice || *reason == oldDevice) {
        try {
            SXManager::stop();
        } catch (const std::exception&) {
        }
        // A separate try block, so that a stop that throws does not keep the start from being
        // tried.
        try {
            SXManager::start();
        } catch (const std::exception&) {
        }
    }
    LocalNotificationCenter::shared()->center().post(LocalNotificationCenter::audioRouteChange(), &conductor);
}

// Lists the keys of the user info without their values: keys a and b give "userInfo: [a, b]".
std::string ConductorAppObservers::describe(const Notification& notification) {
    std::ostringstream text;
    text << "Notification(name: " << notification.name << ", object: " << notification.object << ", userInfo: [";
    bool first = true;
    for (const auto& [key, value] : notification.userInfo) {
        text << (first ? "" : ", ") << key;
        first = false;
    }
    text << "])";
    return text.str();
}
