/*
 * Drives the manager through start, stop, restart and shutdown, then checks the engine, the
 * session, the observer count and the posted notifications. The wish to run, shouldBeRunning(), is
 * kept apart from the engine's isRunning(): it survives a device that stops on its own and a
 * restart that fails, while stop() clears it. Route and configuration changes reach the manager
 * through observers that start() registers and stop() removes, so the tests call start() before
 * posting a change. Failures are armed just before the step meant to hit them, because an earlier
 * step could use them up.
 */
#include "SXManager.h"

#include "AVAudioEngine.h"
#include "NotificationCenter.h"
#include "OSStatusError.h"
#include "SXMixer.h"
#include "SXPeriodicFunction.h"
#include "SonorixEngineFixture.h"

#include <thread>

namespace {

using Operation = AVAudioSession::Operation;

// Records the framework's engine notifications.
class EngineNotifications {
public:
    // The null object accepts a notification from any sender. Only what is posted during this
    // object's life is recorded, so a test that creates it after start() does not see the started
    // notification. The callbacks hold this, so the object must stay where it is.
    EngineNotifications() {
        for (auto* name : {&SXEngineStarted, &SXEngineRestartedAfterRouteChange,
                           &SXEngineRestartedAfterConfigurationChange})
            tokens_.push_back(NotificationCenter::defaultCenter().addObserver(
                *name, nullptr, [this](const Notification& n) { received.push_back(n); }));
    }
    // Runs before the members are destroyed, so no callback can write to received once it is gone.
    ~EngineNotifications() {
        for (auto& token : tokens_) NotificationCenter::defaultCenter().removeObserver(token);
    }
    std::vector<Notification> received;

private:
    std::vector<NotificationCenter::ObserverToken> tokens_;
};

class SXManagerStartStopTest : public SonorixEngineFixture {
protected:
    // Searches the session's whole record, so an earlier call counts as well. A test that loops
    // over settings therefore resets the session each round.
    bool contains(Operation operation) const {
        auto calls = session()->calls();
        return std::find(calls.begin(), calls.end(), operation) != calls.end();
    }
    // Posts with the session as sender. The reason is stored as unsigned long, the type with which
    // the route change test reads it back.
    static void postRouteChange() {
        NotificationCenter::defaultCenter().post(AVAudioSessionRouteChangeNotification, session().get(),
                                                 {{AVAudioSessionRouteChangeReasonKey, 2ul}});
    }
};

TEST_F(SXManagerStartStopTest, NotificationNamesCarryTheFrameworkPrefix) {
    // Written out as literals, so a changed text fails here even though code that uses the
    // constants would still agree with itself.
    EXPECT_EQ(SXEngineStarted, "org.subhowl.sonorix.engineStarted");
    EXPECT_EQ(SXEngineRestartedAfterRouteChange, "org.subhowl.sonorix.enginerestartedafterroutechange");
    EXPECT_EQ(SXEngineRestartedAfterConfigurationChange,
              "org.subhowl.sonorix.enginerestartedafterconfigurationchange");
}

TEST_F(SXManagerStartStopTest, StartFollowsTheSessionSettings) {
    struct Case {
        bool disableCategoryManagement;
        bool notifications;
    };
    // The first case is the plain one, and each of the other two turns on a single setting.
    for (auto c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "disabled " << c.disableCategoryManagement << " notify " << c.notifications);
        SXManager::resetForTesting();
        session()->resetForTesting();
        SXSettings::setDisableAVAudioSessionCategoryManagement(c.disableCategoryManagement);
        SXSettings::setNotificationsEnabled(c.notifications);
        // Must exist before start(), whose notification it is to record.
        EngineNotifications notifications;

        SXManager::start();  // no output set: logs, starts all the same

        EXPECT_TRUE(logged("No output node has been set yet, no processing will happen."));
        EXPECT_TRUE(SXManager::engine()->isRunning());
        EXPECT_TRUE(SXManager::shouldBeRunning());
        EXPECT_EQ(contains(Operation::setCategory), !c.disableCategoryManagement);
        // Turning category management off skips the activation too, not just the category.
        EXPECT_EQ(session()->isActive(), !c.disableCategoryManagement);
        ASSERT_EQ(notifications.received.size(), c.notifications ? 1u : 0u);
        if (c.notifications) {
            EXPECT_EQ(notifications.received[0].name, SXEngineStarted);
            EXPECT_EQ(notifications.received[0].object, nullptr);
        }
        SXManager::stop();
    }
}

TEST_F(SXManagerStartStopTest, RepeatedStartsRegisterEachObserverOnce) {
    const auto before = NotificationCenter::defaultCenter().observerCount();
    SXManager::start();
    SXManager::start();
    // Two observers, for route and configuration changes. Registering again on the second start
    // would give before + 4.
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(), before + 2);
    SXManager::stop();
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(), before);
}

TEST_F(SXManagerStartStopTest, StartFailuresAreThrown) {
    // The device refuses to start: thrown, the wish is unchanged, the observers stay registered.
    const auto before = NotificationCenter::defaultCenter().observerCount();
    // Armed for one start only. The session step has already passed when the device refuses.
    device()->failNextStart(-10851);
    EXPECT_THROW(SXManager::start(), OSStatusError);
    EXPECT_FALSE(SXManager::shouldBeRunning());
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(), before + 2);

    // A refused activation ends start before the engine starts.
    session()->setFailure(Operation::setActive, NSError("test", 1));
    // The exception type tells the steps apart: NSError comes from the session, OSStatusError
    // above from the device.
    EXPECT_THROW(SXManager::start(), NSError);
    EXPECT_FALSE(SXManager::engine()->isRunning());
    EXPECT_FALSE(SXManager::shouldBeRunning());
}

TEST_F(SXManagerStartStopTest, StopDeactivatesTheSessionUnlessDisabled) {
    for (bool keepActive : {false, true}) {
        SXSettings::setDisableAudioSessionDeactivationOnStop(keepActive);
        SXManager::start();
        SXManager::stop();
        EXPECT_FALSE(SXManager::engine()->isRunning());
        EXPECT_FALSE(SXManager::shouldBeRunning());
        // The first round ends with an inactive session, so an active one after the second shows
        // that start() activated it again and stop() left it alone.
        EXPECT_EQ(session()->isActive(), keepActive);
    }
}

TEST_F(SXManagerStartStopTest, RefusedDeactivationIsLoggedAndThrownAfterStopping) {
    const auto before = NotificationCenter::defaultCenter().observerCount();
    SXManager::start();
    // Set after start(), so the activation succeeds and only the deactivation inside stop() is
    // refused.
    session()->setFailure(Operation::setActive, NSError("test", 3));
    EXPECT_THROW(SXManager::stop(), NSError);
    EXPECT_TRUE(logged("couldn't stop session Error Domain=test Code=3"));
    // These three hold although stop() threw: a refused session must not leave the engine running,
    // the wish set or the observers registered.
    EXPECT_FALSE(SXManager::engine()->isRunning());
    EXPECT_FALSE(SXManager::shouldBeRunning());
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(), before);
}

TEST_F(SXManagerStartStopTest, RouteChangeRestartsAStoppedEngineWhenTheAppMayPlay) {
    struct Case {
        const char* name;
        bool handling;
        bool engineStoppedOnItsOwn;
        UIApplicationState state;
        bool backgroundAudio;
        bool restarted;
        // Null means that the log is not checked for this case.
        const char* log;
    };
    // The three cases without a restart each differ from the first in one condition: the
    // application state, the handling setting, or whether the engine stopped. The second differs
    // from the third only in background audio, which alone turns the refusal into a restart.
    const Case cases[] = {
        {"active app", true, true, UIApplicationState::active, false, true, nullptr},
        {"background with background audio", true, true, UIApplicationState::background, true, true, nullptr},
        {"background without background audio", true, true, UIApplicationState::background, false, false,
         "engine not restarted after route change since app was not active and does not support background audio"},
        {"handling disabled", false, true, UIApplicationState::active, false, false, nullptr},
        {"engine still running", true, false, UIApplicationState::active, false, false, nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SXManager::resetForTesting();
        capture.clear();
        // The braces make an object whose UIBackgroundModes entry is the array ["audio"]. The
        // other branch is an empty object, an app that declares no background modes.
        Bundle::setMain(std::make_shared<Bundle>(
            ".", c.backgroundAudio ? nlohmann::json{{"UIBackgroundModes", {"audio"}}} : nlohmann::json::object()));
        // Settings are static, so the handling flag of the previous round would otherwise carry
        // over.
        SXSettings::restoreDefaults();
        SXSettings::setEnableRouteChangeHandling(c.handling);
        // Needed for the counts below: with notifications off, a restart would go unrecorded.
        SXSettings::setNotificationsEnabled(true);
        SXManager::start();
        if (c.engineStoppedOnItsOwn) device()->simulateStopOnItsOwn();
        UIApplicationStateProvider::setApplicationState(c.state);
        // Created after start(), so a count of 1 can only come from the restart.
        EngineNotifications notifications;

        postRouteChange();

        // Running means either restarted or never stopped. For "engine still running" that is
        // false || !false, so true; for "handling disabled" it is false || !true, so false.
        EXPECT_EQ(SXManager::engine()->isRunning(), c.restarted || !c.engineStoppedOnItsOwn);
        ASSERT_EQ(notifications.received.size(), c.restarted ? 1u : 0u);
        if (c.restarted) {
            auto& n = notifications.received[0];
            EXPECT_EQ(n.name, SXEngineRestartedAfterRouteChange);
            EXPECT_EQ(n.object, nullptr);
            ASSERT_TRUE(n.value<unsigned long>(AVAudioSessionRouteChangeReasonKey));
            // The 2 posted by postRouteChange() must arrive unchanged in the manager's own
            // notification.
            EXPECT_EQ(*n.value<unsigned long>(AVAudioSessionRouteChangeReasonKey), 2ul);
        }
        if (c.log) {
            EXPECT_TRUE(logged(c.log));
        }
        EXPECT_TRUE(SXManager::shouldBeRunning());
        // The state is static too, so it is set back for the next round's start and for later
        // tests.
        UIApplicationStateProvider::setApplicationState(UIApplicationState::active);
    }
}

TEST_F(SXManagerStartStopTest, RouteChangeAfterStopOrAFailedRestartDoesNotThrow) {
    SXManager::start();
    SXManager::stop();
    // stop() has removed the observers, so this post must not bring the engine back.
    postRouteChange();
    EXPECT_FALSE(SXManager::engine()->isRunning());

    SXManager::start();
    device()->simulateStopOnItsOwn();
    // Armed after the start above, so it hits the restart that the route change sets off.
    device()->failNextStart(-1);
    EXPECT_NO_THROW(postRouteChange());
    EXPECT_TRUE(logged("error restarting engine after route change"));
    // A failed restart keeps the wish, whereas a failed first start leaves it false.
    EXPECT_TRUE(SXManager::shouldBeRunning());
}

TEST_F(SXManagerStartStopTest, ConfigurationChangeRestartsOnlyTheManagersEngine) {
    SXSettings::setNotificationsEnabled(true);
    SXManager::start();
    EngineNotifications notifications;

    // Another engine's change is ignored.
    auto other = AVAudioEngine::make();
    // Here the engine still runs. The second post, after the device has stopped, is the telling
    // one, since a wrong restart would then show.
    NotificationCenter::defaultCenter().post(AVAudioEngineConfigurationChangeNotification, other.get());
    device()->simulateStopOnItsOwn();
    NotificationCenter::defaultCenter().post(AVAudioEngineConfigurationChangeNotification, other.get());
    EXPECT_FALSE(SXManager::engine()->isRunning());

    // The manager's own: restarted, with the notification's user information passed on.
    NotificationCenter::defaultCenter().post(AVAudioEngineConfigurationChangeNotification,
                                             SXManager::engine().get(), {{"key", 5}});
    EXPECT_TRUE(SXManager::engine()->isRunning());
    ASSERT_EQ(notifications.received.size(), 1u);
    EXPECT_EQ(notifications.received[0].name, SXEngineRestartedAfterConfigurationChange);
    EXPECT_EQ(*notifications.received[0].value<int>("key"), 5);

    // The device's own change, delivered by the engine.
    device()->simulateConfigurationChange();
    // The simulated change stops the engine, as the test with category change handling off shows,
    // so running here means it was restarted.
    EXPECT_TRUE(SXManager::engine()->isRunning());
    EXPECT_EQ(notifications.received.size(), 2u);
}

TEST_F(SXManagerStartStopTest, CategoryChangeHandlingOffLeavesRouteChangesWorking) {
    SXSettings::setEnableCategoryChangeHandling(false);
    SXManager::start();
    device()->simulateConfigurationChange();
    EXPECT_FALSE(SXManager::engine()->isRunning());
    // The route change has its own handling, so it still restarts the engine that the
    // configuration change left stopped.
    postRouteChange();
    EXPECT_TRUE(SXManager::engine()->isRunning());
}

TEST_F(SXManagerStartStopTest, ChangesNoticedOffTheMainThreadAreHandledOnTheMainQueue) {
    SXManager::start();
    device()->simulateStopOnItsOwn();
    // Joined at once, so the post is over before the next check. Otherwise the engine might look
    // stopped only because nothing had been posted yet.
    std::thread([] { postRouteChange(); }).join();
    EXPECT_FALSE(SXManager::engine()->isRunning());  // waits for the main queue
    DispatchQueue::main().drain();
    EXPECT_TRUE(SXManager::engine()->isRunning());
}

TEST_F(SXManagerStartStopTest, StartWithPeriodicFunctionsFeedsThemToTheFinalMixer) {
    auto first = SXPeriodicFunction::make(1.0, [] {});
    auto second = SXPeriodicFunction::make(1.0, [] {});

    // Unlike start() without arguments, this form needs an output: without one it logs, connects
    // nothing and leaves the engine stopped, but does not throw.
    SXManager::start({first});
    EXPECT_TRUE(logged("No output has been assigned yet."));
    EXPECT_FALSE(SXManager::engine()->isRunning());
    EXPECT_TRUE(SXManager::engine()->outputConnectionPoints(first->avAudioNode(), 0).empty());

    auto source = std::make_shared<SXNode>(AVAudioNode::make(), false);
    SXManager::setOutput(source);
    SXManager::start({first, second});
    auto engine = SXManager::engine();
    auto mixer = SXManager::finalMixer()->avAudioNode();
    // The output already holds bus 0 of the final mixer, so the functions take buses 1 and 2 in
    // list order.
    EXPECT_EQ(engine->inputConnectionPoint(mixer, 1)->node(), first->avAudioNode());
    EXPECT_EQ(engine->inputConnectionPoint(mixer, 2)->node(), second->avAudioNode());
    EXPECT_TRUE(engine->isRunning());
}

TEST_F(SXManagerStartStopTest, ShutdownLeavesAFreshEngineFedByAnEmptyFinalMixer) {
    auto source = std::make_shared<SXNode>(AVAudioNode::make(), false);
    SXManager::setOutput(source);
    SXManager::start();
    // Holding both old objects keeps their addresses in use, so the comparisons below cannot match
    // by reuse, and the old engine can still act as a sender.
    auto oldEngine = SXManager::engine();
    auto oldMixer = SXManager::finalMixer();

    SXManager::shutdown();

    auto engine = SXManager::engine();
    auto mixer = SXManager::finalMixer();
    EXPECT_NE(engine, oldEngine);
    ASSERT_TRUE(mixer);
    EXPECT_NE(mixer, oldMixer);
    EXPECT_EQ(mixer->avAudioNode()->engine(), engine);
    EXPECT_EQ(engine->inputConnectionPoint(engine->outputNode(), 0)->node(), mixer->avAudioNode());
    // Bus 0 is free, so the old source was not carried over.
    EXPECT_EQ(mixer->mixerAU()->nextAvailableInputBus(), 0u);
    EXPECT_FALSE(SXManager::output());
    EXPECT_FALSE(SXManager::shouldBeRunning());
    EXPECT_FALSE(engine->isRunning());

    // The old engine's configuration change is not the manager's concern any more.
    SXManager::setShouldBeRunning(true);
    NotificationCenter::defaultCenter().post(AVAudioEngineConfigurationChangeNotification, oldEngine.get());
    EXPECT_FALSE(engine->isRunning());
}

TEST_F(SXManagerStartStopTest, UpdateSessionCategoryAppliesTheSettingsAndPassesOnARefusal) {
    SXSettings::setDisableAVAudioSessionCategoryManagement(true);
    SXManager::updateSessionCategoryAndOptions();
    // With management disabled the session is not touched at all.
    EXPECT_TRUE(session()->calls().empty());

    SXSettings::setDisableAVAudioSessionCategoryManagement(false);
    SXSettings::setMixWithOthers(false);
    SXManager::updateSessionCategoryAndOptions();
    EXPECT_TRUE(contains(Operation::setCategory));
    EXPECT_EQ(session()->category(), SXSettings::computedSessionCategory().avCategory());

    // The refusal reaches the caller here, while setOutput() only logs it.
    session()->setFailure(Operation::setCategory, NSError("test", 2));
    EXPECT_THROW(SXManager::updateSessionCategoryAndOptions(), NSError);
}

}  // namespace
