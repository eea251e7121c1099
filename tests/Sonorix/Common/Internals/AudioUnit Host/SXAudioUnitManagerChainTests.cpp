// The insert chain, read back through the engine's connection queries; the component observations.
#include "AudioComponentRegistry.h"
#include "AVAudioEngine.h"
#include "AudioUnitHostTestSupport.h"
#include "NotificationCenter.h"
#include "SXMixer.h"
#include "SonorixEngineFixture.h"
#include "TestSineSource.h"

#include <thread>

namespace {

using namespace AudioUnitHostTest;

// Checks that a manager of insert slots wires a source, the units in its occupied slots and a
// destination into one path through the audio engine, and that its delegate hears of additions,
// removals, component changes and crashes. Every test gets a fresh manager, source and
// destination. Effects must be requested before a unit can be inserted, and a created unit reaches
// its slot through the main queue, so the tests run that queue while they wait. Wiring is judged
// by asking the engine what feeds a node; messages are judged from the captured log, cleared
// before a step whose lines must stand alone.
class SXAudioUnitManagerChain : public SonorixEngineFixture {
protected:
    void SetUp() override {
        SonorixEngineFixture::SetUp();
        registerComponents();
        engine = SXManager::engine();
        source = makeTestSineSource(0.5f, 440);
        destination = SXMixer::make();
        manager = SXAudioUnitManager::make();
        delegate = std::make_shared<RecordingDelegate>();
        manager->setDelegate(delegate);
    }
    // The null check covers a SetUp that ended before the manager was made, since GoogleTest still
    // runs TearDown then. After the dispose test this is a second dispose of the same manager.
    void TearDown() override {
        if (manager) manager->dispose();
        manager.reset();
        SonorixEngineFixture::TearDown();
    }

    // ASSERT_TRUE leaves only this helper when the wait fails; the calling test goes on to its
    // next line.
    void requestEffects() {
        bool done = false;
        manager->requestEffects([&](auto) { done = true; });
        ASSERT_TRUE(waitOnMain([&] { return done; })) << "the effects asked for never came";
    }
    void connectAndRequestEffects() {
        manager->connectEffects(source, destination);
        requestEffects();
    }
    // Returns once the unit sits in its slot, so a caller may check the wiring on its next line;
    // tests that want a creation still pending call insertAudioUnit directly.
    std::shared_ptr<AVAudioUnit> insert(const std::string& name, int index) {
        return insertAndWait(*manager, name, index);
    }
    // The node feeding the node's input bus 0, and the format of that connection.
    std::shared_ptr<AVAudioNode> feeding(const std::shared_ptr<AVAudioNode>& node) const {
        // Only the node is handed back. An input with no connection gives null, which tests use to
        // show that a node has been cut off.
        auto point = engine->inputConnectionPoint(node, 0);
        return point ? point->node() : nullptr;
    }
    // Counts one line per wiring of the chain, so a test can tell a single connection from
    // several. The count runs from the last capture.clear().
    int connectionsLogged() const {
        auto lines = loggedLines();
        return int(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find(" to connect... chain source format: ") != std::string::npos;
        }));
    }

    std::shared_ptr<AVAudioEngine> engine;
    std::shared_ptr<SXNode> source;
    std::shared_ptr<SXMixer> destination;
    std::shared_ptr<SXAudioUnitManager> manager;
    // The test holds the delegate because the manager does not keep it alive: once this pointer is
    // reset, notifications reach nobody.
    std::shared_ptr<RecordingDelegate> delegate;
};

TEST_F(SXAudioUnitManagerChain, SlotsAreFixedAndAnIndexOutsideThemIsRefused) {
    // Six slots are the default, so valid indexes run from 0 to 5 and the cases below try both
    // neighbours, -1 and 6.
    EXPECT_EQ(manager->effectsChain().size(), 6u);
    EXPECT_EQ(manager->effectsCount(), 0);
    EXPECT_EQ(manager->tailTime(), 0);
    requestEffects();
    // With no slots at all, even index 0 is out of range.
    auto none = SXAudioUnitManager::make(0);
    none->requestEffects();
    // The list has to be there first, or the insert would be refused for the empty list and the
    // index check would not be what is tested.
    ASSERT_TRUE(waitOnMain([&] { return !none->availableEffects().empty(); })) << "the effects never became available";
    struct Case {
        std::shared_ptr<SXAudioUnitManager> manager;
        int index;
    };
    for (const auto& c : {Case{none, 0}, Case{manager, -1}, Case{manager, 6}}) {
        capture.clear();
        c.manager->insertAudioUnit("SXMoogLadder", c.index);
        EXPECT_TRUE(logged(std::to_string(c.index) + " index is invalid.")) << c.index;
    }
    EXPECT_TRUE(none->effectsChain().empty());
    EXPECT_EQ(manager->effectsCount(), 0);
    // The predicate is never true, so the main queue runs for the whole 0.3 seconds and a creation
    // wrongly started above would have time to show up as an added event.
    DispatchQueue::main().runUntil([] { return false; }, 0.3);  // nothing was added later either
    EXPECT_EQ(delegate->count("added"), 0);
}

TEST_F(SXAudioUnitManagerChain, ConnectsInputOccupiedSlotsAndOutputInSlotOrderWithOneFormat) {
    // Without slots occupied: straight through.
    manager->connectEffects(source, destination);
    auto in = source->avAudioUnitOrNode(), out = destination->avAudioUnitOrNode();
    EXPECT_EQ(feeding(out), in);

    requestEffects();
    auto first = insert("SXMoogLadder", 0);
    // Slot 1 stays empty on purpose: the unit in slot 2 must then be fed straight from the one in
    // slot 0.
    auto third = insert("Echo", 2);
    EXPECT_EQ(manager->effectsCount(), 2);
    EXPECT_EQ(feeding(first), in);
    EXPECT_EQ(feeding(third), first);
    EXPECT_EQ(feeding(out), third);
    auto format = in->outputFormat(0);
    for (const auto& node : {std::static_pointer_cast<AVAudioNode>(first), std::static_pointer_cast<AVAudioNode>(third)})
        EXPECT_EQ(node->inputFormat(0), format);
    // (The description begins with the format object's address.)
    const auto summary = format.description().substr(format.description().find(":  "));
    EXPECT_TRUE(logged(summary + ", pulled from " + in->description())) << ::testing::PrintToString(loggedLines());
    EXPECT_TRUE(logged("2 to connect... chain source format: <AVAudioFormat "));

    // The delegate heard of both, on the main queue.
    ASSERT_TRUE(waitOnMain([&] { return delegate->count("added") == 2; })) << "the two effects were not both added";
    for (auto& e : delegate->events()) {
        if (e.what == "added") {
            EXPECT_TRUE(e.onMainThread);
        }
    }

    // Only a last node: the input stays, the output is replaced.
    auto other = SXMixer::make();
    // A null first argument means keep the input already set, not clear it.
    manager->connectEffects(nullptr, other);
    EXPECT_EQ(manager->input(), source);
    EXPECT_EQ(feeding(other->avAudioUnitOrNode()), third);
}

TEST_F(SXAudioUnitManagerChain, ConnectingWithoutInputOrOutputConnectsNothing) {
    manager->connectEffects();
    EXPECT_TRUE(logged("input is nil"));
    capture.clear();
    // The source is accepted here, yet with no output the chain is not wired halfway: the source's
    // output must still lead nowhere.
    manager->connectEffects(source);
    EXPECT_TRUE(logged("output is nil"));
    EXPECT_TRUE(engine->outputConnectionPoints(source->avAudioUnitOrNode(), 0).empty());
}

TEST_F(SXAudioUnitManagerChain, InsertingNeedsTheEffectListAndAKnownNameAndLogsAMonoEffect) {
    manager->connectEffects(source, destination);
    // Slot and name are both good, so only the missing list can cause the refusal.
    manager->insertAudioUnit("SXMoogLadder", 0);
    EXPECT_TRUE(logged("You must call requestEffects before using this function. availableEffects is empty"));
    EXPECT_EQ(manager->effectsCount(), 0);

    requestEffects();
    capture.clear();
    manager->insertAudioUnit("Nothing Here", 0);
    EXPECT_TRUE(logged("Error: Unable to find Nothing Here in availableEffects."));
    EXPECT_EQ(manager->effectsCount(), 0);

    // A mono effect draws a message but is not refused: it is created and wired at index 1, fed by
    // the source because slot 0 is empty.
    auto mono = insert("Mono Echo", 1);
    EXPECT_TRUE(logged("Mono Echo is a Mono effect. Please select a stereo version of it."));
    EXPECT_TRUE(logged("* Mono Echo : Audio Unit created at index 1, version: "));
    EXPECT_EQ(feeding(mono), source->avAudioUnitOrNode());
}

TEST_F(SXAudioUnitManagerChain, AReplacedUnitStaysAttachedOutsideTheChain) {
    connectAndRequestEffects();
    auto old = insert("Echo", 0);
    auto replacement = insert("SXMoogLadder", 0);
    // Replacing differs from removing. The old unit keeps its engine and only loses its
    // connections on both sides, whereas removeEffect leaves a unit with no engine.
    EXPECT_EQ(old->engine(), engine);
    EXPECT_FALSE(engine->inputConnectionPoint(old, 0));
    EXPECT_TRUE(engine->outputConnectionPoints(old, 0).empty());
    EXPECT_EQ(feeding(replacement), source->avAudioUnitOrNode());
    EXPECT_EQ(feeding(destination->avAudioUnitOrNode()), replacement);
}

TEST_F(SXAudioUnitManagerChain, RemovingDetachesTellsTheDelegateAndReconnectsOnlyWhenAsked) {
    connectAndRequestEffects();
    auto first = insert("Echo", 0);
    auto second = insert("SXMoogLadder", 1);

    capture.clear();
    // Before this the path is source, Echo, SXMoogLadder, destination. Taking out the last unit
    // without reconnecting leaves Echo fed by the source and the destination fed by nothing.
    manager->removeEffect(1, false);
    EXPECT_TRUE(logged("removeEffect: Local SXMoogLadder"));
    EXPECT_FALSE(second->engine());
    EXPECT_EQ(feeding(first), source->avAudioUnitOrNode()) << "the rest stays as it was";
    EXPECT_FALSE(feeding(destination->avAudioUnitOrNode()));
    EXPECT_EQ(connectionsLogged(), 0);
    // No wait is needed before reading the event, since removeEffect calls the delegate before it
    // returns.
    auto last = delegate->events().back();
    EXPECT_EQ(last.what, "removed");
    EXPECT_EQ(last.index, 1);
    EXPECT_TRUE(last.onMainThread) << "synchronously, on the caller's thread";

    // Slot 0 held the last unit, so reconnecting joins the source directly to the destination.
    manager->removeEffect(0, true);
    EXPECT_EQ(feeding(destination->avAudioUnitOrNode()), source->avAudioUnitOrNode());

    // An empty slot still tells the delegate; an index outside the slots tells nobody.
    manager->removeEffect(4, true);
    EXPECT_EQ(delegate->events().back().index, 4);
    const auto removals = delegate->count("removed");
    manager->removeEffect(6, true);
    manager->removeEffect(-1, true);
    EXPECT_EQ(delegate->count("removed"), removals);
}

TEST_F(SXAudioUnitManagerChain, ResetResetsEachOccupiedUnitOnceAndResetEffectsNothing) {
    connectAndRequestEffects();
    // Two units of the same component, each with its own counter, so a reset that reached one of
    // them twice would show.
    auto a = insert("Echo", 1), b = insert("Echo", 4);
    auto counter = [](const std::shared_ptr<AVAudioUnit>& u) {
        return std::dynamic_pointer_cast<CountingEffect>(u->auAudioUnit());
    };
    // Called first, while the counters are still 0, so the counts of 1 below can come only from
    // reset().
    manager->resetEffects();
    EXPECT_EQ(counter(a)->resets, 0);
    manager->reset();
    EXPECT_EQ(counter(a)->resets, 1);
    EXPECT_EQ(counter(b)->resets, 1);
    EXPECT_EQ(manager->effectsCount(), 2);
}

TEST_F(SXAudioUnitManagerChain, AChainUpdateConnectsOnceEverySlotHasSettled) {
    connectAndRequestEffects();
    auto echo = insert("Echo", 0);
    auto moog = insert("SXMoogLadder", 2);

    // The same list: nothing changes, one connection after the last slot.
    capture.clear();
    manager->setEffectsChain(manager->effectsChain());
    EXPECT_EQ(connectionsLogged(), 1);
    EXPECT_EQ(manager->effectsChain()[0], echo);

    // One short: the message, nothing changed, nothing connected.
    capture.clear();
    auto shortList = manager->effectsChain();
    // Leaves five values for six slots; the whole list is refused rather than applied in part.
    shortList.pop_back();
    manager->setEffectsChain(shortList);
    EXPECT_TRUE(logged("number of newValues doesn't match number of inserts"));
    EXPECT_EQ(connectionsLogged(), 0);

    // The last change is an emptied slot: connected at once.
    capture.clear();
    auto emptied = manager->effectsChain();
    emptied[2] = nullptr;
    manager->setEffectsChain(emptied);
    EXPECT_EQ(connectionsLogged(), 1);
    EXPECT_EQ(feeding(destination->avAudioUnitOrNode()), echo);
    EXPECT_FALSE(moog->engine());

    // A new unit comes back later, on a worker thread: a fresh unit of its component, and the late completion
    // connects the chain.
    capture.clear();
    auto wanted = manager->effectsChain();
    // Echo is still in slot 0, so slot 3 cannot take the same node and gets a new unit of the same
    // component. The path becomes source, echo, fresh, destination.
    wanted[3] = echo;
    manager->setEffectsChain(wanted);
    // Not a race: the completion stores its unit from the main queue, which this thread does not
    // run until the wait below.
    EXPECT_EQ(connectionsLogged(), 0);
    ASSERT_TRUE(waitOnMain([&] { return connectionsLogged() == 1; })) << "the chain's connections were never logged";
    auto fresh = manager->effectsChain()[3];
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, echo);
    EXPECT_EQ(fresh->audioComponentDescription(), echoDescription());
    EXPECT_EQ(feeding(fresh), echo);
    EXPECT_EQ(feeding(destination->avAudioUnitOrNode()), fresh);
    EXPECT_EQ(connectionsLogged(), 1);
}

TEST_F(SXAudioUnitManagerChain, DisposeEmptiesAllButTheMIDIProcessorsAndStopsTheObservations) {
    manager->connectEffects(source, destination);
    bool listed = false;
    manager->requestEffects([&](auto) {
        // Each request starts from the handler of the one before, so listed turns true only after
        // all three lists have arrived.
        manager->requestInstruments([&](auto) { manager->requestMIDIProcessors([&](auto) { listed = true; }); });
    });
    ASSERT_TRUE(waitOnMain([&] { return listed; })) << "the three lists asked for never all came";
    auto unit = insert("Echo", 0);
    // A creation still on its way when the slots go is dropped.
    manager->insertAudioUnit("Echo", 1);

    manager->dispose();
    EXPECT_TRUE(logged("disposing SXAudioUnitManager"));
    EXPECT_TRUE(manager->effectsChain().empty());
    EXPECT_FALSE(unit->engine());
    EXPECT_TRUE(manager->availableEffects().empty());
    EXPECT_TRUE(manager->availableInstruments().empty());
    EXPECT_FALSE(manager->availableMIDIProcessors().empty());
    EXPECT_FALSE(manager->input());
    EXPECT_FALSE(manager->delegate());
    // Runs the main queue so that the pending Echo can complete; the slots must stay gone even so.
    EXPECT_FALSE(DispatchQueue::main().runUntil([&] { return !manager->effectsChain().empty(); }, 0.3));

    const auto changes = delegate->count("changed");
    NotificationCenter::defaultCenter().post(kAudioComponentRegistrationsChangedNotification);
    // Posting calls the observers before it returns, so an unchanged count can be read at once.
    EXPECT_EQ(delegate->count("changed"), changes);
}

TEST_F(SXAudioUnitManagerChain, ComponentNotificationsReachTheDelegateOnThePostingThread) {
    NotificationCenter::defaultCenter().post(kAudioComponentRegistrationsChangedNotification);
    EXPECT_TRUE(logged("* Audio Units available changed *"));
    EXPECT_EQ(delegate->count("changed"), 1);

    // A crash: the unit when the sender is one, none otherwise; the chain is not touched.
    connectAndRequestEffects();
    auto unit = insert("Echo", 0);
    // Joining makes sure the delivery is over before the event is read. The event must be marked
    // as off the main thread, which shows that the manager does not pass it on to the main queue.
    std::thread([&] { AudioComponentRegistry::postInstanceInvalidation(unit->auAudioUnit()); }).join();
    auto crash = delegate->events().back();
    EXPECT_EQ(crash.what, "crashed");
    EXPECT_EQ(crash.audioUnit, unit->auAudioUnit());
    EXPECT_FALSE(crash.onMainThread);
    EXPECT_TRUE(logged("* Audio Unit Crashed: " + unit->auAudioUnit()->debugDescription()));
    EXPECT_EQ(manager->effectsChain()[0], unit);

    int sender = 0;
    // The address of an int is a sender that is no audio unit: the delegate still hears of a
    // crash, but with no unit, and the log describes the notification instead.
    NotificationCenter::defaultCenter().post(kAudioComponentInstanceInvalidationNotification, &sender);
    EXPECT_EQ(delegate->events().back().what, "crashed");
    EXPECT_FALSE(delegate->events().back().audioUnit);
    EXPECT_TRUE(logged("* Audio Unit Crashed: <Notification name = " + kAudioComponentInstanceInvalidationNotification));
}

TEST_F(SXAudioUnitManagerChain, NotificationsAfterTheDelegateOrTheManagerHaveGoneCallNobody) {
    // The delegate went away without a write of none: the message, and nobody is called.
    delegate.reset();
    capture.clear();
    NotificationCenter::defaultCenter().post(kAudioComponentRegistrationsChangedNotification);
    EXPECT_TRUE(logged("* Audio Units available changed *"));

    // The manager went away without dispose: its observations went with it.
    const auto observers = NotificationCenter::defaultCenter().observerCount();
    auto another = SXAudioUnitManager::make();
    auto listener = std::make_shared<RecordingDelegate>();
    another->setDelegate(listener);
    // One observation for changed registrations and one for invalidated instances, on top of those
    // of the fixture's own manager.
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(), observers + 2);
    another.reset();
    EXPECT_TRUE(logged("* { SXAudioUnitManager }"));
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(), observers);
    NotificationCenter::defaultCenter().post(kAudioComponentRegistrationsChangedNotification);
    AudioComponentRegistry::postInstanceInvalidation(nullptr);
    // The listener is still alive, so zero calls prove that the observations ended with the
    // manager and not merely that the delegate was gone.
    EXPECT_EQ(listener->count("changed"), 0);
    EXPECT_EQ(listener->count("crashed"), 0);
}

TEST_F(SXAudioUnitManagerChain, ThreadsInsertingAndRemovingWhileCompletionsArriveLeaveAWholeChain) {
    connectAndRequestEffects();
    // The completions' chain work runs on the main queue while both threads go on.
    runOnTwoThreadsBesideTheMainQueue([&](int first) {
        for (int round = 0; round < 20; ++round) {
            // Stepping by two keeps the threads on separate slots: starting from 0 gives 0, 2, 4
            // and starting from 1 gives 1, 3, 5.
            for (int slot = first; slot < 6; slot += 2) {
                static const char* const names[] = {"Echo", "Mono Echo", "SXMoogLadder"};
                manager->insertAudioUnit(names[(round + slot) % 3], slot);
                // Removes in rounds 3, 7, 11, 15 and 19, and reconnects only in 3, 11 and 19, so
                // both kinds of removal meet pending creations.
                if (round % 4 == 3) manager->removeEffect(slot, round % 8 == 3);
            }
            if (round % 5 == 4) {
                auto chain = manager->effectsChain();
                // Moves slot 0's unit to slot 5 and every other one down by one, so here a thread
                // also writes the other's slots. The other thread may change the chain between the
                // read and the write back.
                std::rotate(chain.begin(), chain.begin() + 1, chain.end());
                manager->setEffectsChain(chain);
            }
        }
    });
    DispatchQueue::main().drain();

    // Whatever the interleaving, one last connect wires every occupied slot in order.
    manager->connectEffects();
    // Walks the path from the source: each occupied slot must be fed by the previous occupied one,
    // and the destination by the last. If every slot ended empty, the destination must be fed by
    // the source itself.
    std::shared_ptr<AVAudioNode> expected = source->avAudioUnitOrNode();
    for (const auto& unit : manager->effectsChain()) {
        if (!unit) continue;
        EXPECT_EQ(feeding(unit), expected);
        expected = unit;
    }
    EXPECT_EQ(feeding(destination->avAudioUnitOrNode()), expected);
}

}  // namespace
