#include "SXManager.h"

#include "AVAudioEngine.h"
#include "AVAudioSession.h"
#include "DispatchQueue.h"
#include "LocalizedError.h"
#include "NSException.h"
#include "NotificationCenter.h"
#include "SXLog.h"
#include "SXManagerState.h"
#include "SXMixer.h"
#include "SXPeriodicFunction.h"
#include "SXSettings.h"
#include "SXTry.h"
#include "Thread.h"
#include "UIApplicationState.h"

const std::string SXEngineStarted = SXSettings::frameworkIdentifier() + ".engineStarted";
const std::string SXEngineRestartedAfterRouteChange =
    SXSettings::frameworkIdentifier() + ".enginerestartedafterroutechange";
const std::string SXEngineRestartedAfterConfigurationChange =
    SXSettings::frameworkIdentifier() + ".enginerestartedafterconfigurationchange";

namespace {

// The key the manager's observations are registered under.
const char observerKey = 0;

// A device that changed its rate (a JACK server joined at its own) is followed as the engine starts: the stopped
// graph moves to the device's rate, and the shared format with it when the format was the device's, so that nodes
// made from then on are made at the rate the graph plays at.
void followDeviceRate(AVAudioEngine& engine) {
    engine.followDeviceRate();
    const double was = SXManager::deviceSampleRate(), now = SXSettings::session()->sampleRate();
    if (now == was || !(now > 0)) return;
    {
        auto& state = SXManagerState::shared();
        std::lock_guard lock(state.engineMutex);
        state.deviceSampleRate = now;
    }
    if (SXSettings::sampleRate() == was) SXSettings::setSampleRate(now);
}

// The one way the manager starts the engine, whatever starts it (a start, a route or configuration change): the
// device may have changed its rate while the engine was stopped on purpose (the app asleep, or not started yet,
// when a server came), and the graph renders at the device's rate, with nothing converted on the way out. With the
// configuration handling off, the client follows changes itself: the rates stay.
void startFollowingTheDevice(AVAudioEngine& engine) {
    if (SXSettings::enableCategoryChangeHandling()) followDeviceRate(engine);
    engine.start();
}

bool applicationMayPlay() {
    return UIApplicationStateProvider::applicationState() == UIApplicationState::active ||
           SXSettings::appSupportsBackgroundAudio();
}

void post(const std::string& name, Notification::UserInfo userInfo = {}) {
    if (SXSettings::notificationsEnabled()) NotificationCenter::defaultCenter().post(name, nullptr, std::move(userInfo));
}

// Runs the handler on the main thread: at once when already there, else later on the main queue.
void onMainThread(const Notification& notification, void (*handler)(const Notification&)) {
    if (Thread::isMainThread()) {
        handler(notification);
    } else {
        DispatchQueue::main().async([notification, handler] { handler(notification); });
    }
}

}  // namespace

std::string SXManagerState::describe(const std::exception& error) {
    if (auto localized = dynamic_cast<const LocalizedError*>(&error)) return localized->description();
    if (auto exception = dynamic_cast<const NSException*>(&error)) return exception->description();
    return error.what();
}

void SXManager::start() {
    if (!output()) SXLog("No output node has been set yet, no processing will happen.");

    SXTry([] { engine()->prepare(); });

    if (!SXSettings::disableAVAudioSessionCategoryManagement()) {
        SXSettings::setSession(SXSettings::computedSessionCategory(), SXSettings::computedSessionOptions());
        SXSettings::session()->setActive(true);
    }

    auto& center = NotificationCenter::defaultCenter();
    center.removeObserver(&observerKey, AVAudioSessionRouteChangeNotification);
    center.addObserver(&observerKey, AVAudioSessionRouteChangeNotification, nullptr, restartEngineAfterRouteChange);
    center.removeObserver(&observerKey, AVAudioEngineConfigurationChangeNotification);
    center.addObserver(&observerKey, AVAudioEngineConfigurationChangeNotification, nullptr,
                       restartEngineAfterConfigurationChange);

    SXTry([] {
        startFollowingTheDevice(*engine());
        post(SXEngineStarted);
    });

    setShouldBeRunning(true);
}

void SXManager::start(const std::vector<std::shared_ptr<SXPeriodicFunction>>& withPeriodicFunctions) {
    auto mixer = finalMixer();
    if (!mixer) {
        SXLog("No output has been assigned yet.");
        return;
    }
    for (auto& function : withPeriodicFunctions) {
        auto platformMixer = std::dynamic_pointer_cast<AVAudioMixerNode>(mixer->avAudioNode());
        function->connect(mixer->sharedInput(), platformMixer ? int(platformMixer->nextAvailableInputBus()) : 0);
    }
    start();
}

void SXManager::stop() {
    SXTry([] { engine()->stop(); });
    setShouldBeRunning(false);
    removeObservers();
    if (SXSettings::disableAudioSessionDeactivationOnStop()) return;
    try {
        SXSettings::session()->setActive(false);
    } catch (const LocalizedError& error) {
        SXLog("couldn't stop session " + error.description());
        throw;
    }
}

void SXManager::shutdown() {
    setEngine(AVAudioEngine::make());
    setFinalMixer(nullptr);
    setOutput(nullptr);
    setShouldBeRunning(false);
}

void SXManager::updateSessionCategoryAndOptions() {
    if (SXSettings::disableAVAudioSessionCategoryManagement()) return;
    SXSettings::setSession(SXSettings::computedSessionCategory(), SXSettings::computedSessionOptions());
}

void SXManager::removeObservers() {
    auto& center = NotificationCenter::defaultCenter();
    center.removeObserver(&observerKey, AVAudioSessionRouteChangeNotification);
    center.removeObserver(&observerKey, AVAudioEngineConfigurationChangeNotification);
}

void SXManager::restartEngineAfterRouteChange(const Notification& notification) {
    onMainThread(notification, routeChanged);
}

void SXManager::restartEngineAfterConfigurationChange(const Notification& notification) {
    onMainThread(notification, configurationChanged);
}

void SXManager::routeChanged(const Notification& notification) {
    if (!SXSettings::enableRouteChangeHandling() || !shouldBeRunning()) return;
    auto engine = SXManager::engine();
    if (engine->isRunning()) return;
    if (!applicationMayPlay()) {
        SXLog("engine not restarted after route change since app was not active and does not support background "
              "audio");
        return;
    }
    try {
        startFollowingTheDevice(*engine);
        post(SXEngineRestartedAfterRouteChange, notification.userInfo);
    } catch (const std::exception&) {
        SXLog("error restarting engine after route change");
    }
}

void SXManager::configurationChanged(const Notification& notification) {
    auto engine = SXManager::engine();
    // Compared by address only: a sender left over from a replaced engine is never dereferenced.
    if (notification.object != engine.get()) return;
    if (!SXSettings::enableCategoryChangeHandling()) return;
    if (engine->isRunning() || !shouldBeRunning()) return;
    if (!applicationMayPlay()) {
        SXLog("engine not restarted after configuration change since app was not active and does not support "
              "background audio");
        return;
    }
    try {
        startFollowingTheDevice(*engine);
        post(SXEngineRestartedAfterConfigurationChange, notification.userInfo);
    } catch (const std::exception&) {
        SXLog("error restarting engine after configuration change");
    }
}
