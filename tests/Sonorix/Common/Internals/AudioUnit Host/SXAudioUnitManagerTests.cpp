// The host's class-level queries and instantiation, its requests and its creations by name.
#include "AudioUnitHostTestSupport.h"
#include "SonorixEngineFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using namespace AudioUnitHostTest;

// Only this test's own components: the registry also holds the built-in and the framework's units.
SXAudioUnitManager::ComponentList ours(const SXAudioUnitManager::ComponentList& list) {
    // Keeps the order of the list it is given, so the filtered list can still be used to check
    // sorting.
    SXAudioUnitManager::ComponentList mine;
    for (auto& c : list)
        if (c->audioComponentDescription().componentManufacturer == manufacturer) mine.push_back(c);
    return mine;
}

// These are names without the maker's part: a unit registered as "Host: Twin" appears here as
// "Twin".
std::vector<std::string> names(const SXAudioUnitManager::ComponentList& list) {
    std::vector<std::string> result;
    for (auto& c : list) result.push_back(c->name());
    return result;
}

class SXAudioUnitManagerTest : public SonorixEngineFixture {
protected:
    void SetUp() override {
        // The fixture's own set-up runs first, then the test components are registered, so each
        // test starts with them available.
        SonorixEngineFixture::SetUp();
        registerComponents();
    }

    // Runs a query and waits for its delivery; where it was delivered.
    SXAudioUnitManager::ComponentList query(void (*run)(SXAudioUnitManager::ComponentsHandler)) {
        // `run` is a plain function pointer, so the class's static queries can be passed by
        // address. The handler writes to these locals, which is why the function waits before it
        // returns.
        SXAudioUnitManager::ComponentList delivered;
        bool done = false, onMain = false;
        run([&](SXAudioUnitManager::ComponentList list) {
            delivered = std::move(list);
            onMain = Thread::isMainThread();
            done = true;
        });
        // A delivery made inside the query itself would already have set the flag. It must still
        // be false here.
        EXPECT_FALSE(done) << "delivered later, not before the query returns";
        EXPECT_TRUE(waitOnMain([&] { return done; })) << "the list never came on the main queue";
        EXPECT_TRUE(onMain);
        return delivered;
    }
};

TEST_F(SXAudioUnitManagerTest, CanLoadInProcessReadsOnlyTheInProcessFlag) {
    struct Case {
        UInt32 flags, mask;
        bool expected;
    };
    // Only bit 0x10 of the flags decides. 0x12 has it next to another bit and gives true; 0x0F has
    // the four bits below it and gives false, even with 0x10 in the mask. A mask of 0 or of all
    // ones changes nothing.
    for (auto c : {Case{0x10, 0, true}, Case{0x10, 0xFFFFFFFF, true}, Case{0x12, 0x0, true}, Case{0x0F, 0x10, false},
                   Case{0x0F, 0xFFFFFFFF, false}, Case{0, 0, false}}) {
        AudioComponentDescription d{kAudioUnitType_Effect, 0, 0, c.flags, c.mask};
        EXPECT_EQ(SXAudioUnitManager::canLoadInProcess(d), c.expected) << std::hex << c.flags << " " << c.mask;
    }
}

TEST_F(SXAudioUnitManagerTest, QueriesSelectByTypeNameSortStablyByNameAndDeliverOnTheMainQueue) {
    // Two of equal name keep the registry's order; "Music Effect" contains "Effect".
    AUAudioUnit::registerSubclass(nullptr, describe(kAudioUnitType_Effect, "twn1"), "Host: Twin", 1);
    AUAudioUnit::registerSubclass(nullptr, describe(kAudioUnitType_MusicEffect, "twn2"), "Host: Twin", 2);
    // Registered after the twins but sorted before them, so plain registry order would fail the
    // check.
    AUAudioUnit::registerSubclass(nullptr, describe(kAudioUnitType_Effect, "zzzz"), "Host: Aa", 1);
    // A generator with "Effect" in its own name. It must be missing from the result, which shows
    // that the type's name is matched and not the component's.
    AUAudioUnit::registerSubclass(nullptr, describe(kAudioUnitType_Generator, "genr"), "Host: Effect Generator", 1);

    auto effects = ours(query(&SXAudioUnitManager::effectComponents));
    // "Echo" and "Mono Echo" come from the set-up, the others from the lines above.
    EXPECT_EQ(names(effects), (std::vector<std::string>{"Aa", "Echo", "Mono Echo", "Twin", "Twin"}));
    // Both twins have the same name, so only a stable sort keeps the one registered first in
    // front. The subtype and the type name tell them apart.
    EXPECT_EQ(effects[3]->audioComponentDescription().componentSubType, fourCharCode("twn1"));
    EXPECT_EQ(effects[4]->typeName(), AVAudioUnitTypeMusicEffect);
    // The unfiltered list must be in order too, with the units of other makers in between.
    auto all = query(&SXAudioUnitManager::effectComponents);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](auto& a, auto& b) { return a->name() < b->name(); }));

    EXPECT_EQ(names(ours(query(&SXAudioUnitManager::instrumentComponents))), std::vector<std::string>{"Synth"});
    EXPECT_EQ(names(ours(query(&SXAudioUnitManager::midiProcessorComponents))), std::vector<std::string>{"Arp"});
}

TEST(SXAudioUnitManagerQueries, AnEmptyResultIsDeliveredAndNoCompletionCallsNothing) {
    // Nothing is a MIDI processor in a process where no test has registered one: a fresh one runs the query.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style GoogleTest starts the test program anew for the child, which runs only this
    // test. The default style may fork instead, and the child would then inherit the components
    // already registered.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The size starts at 99, so a 0 can only come from the handler. The child exits with 0 only if
    // an empty list was delivered, and the text is matched against what it writes to stderr, so a
    // failure shows which part went wrong.
    EXPECT_EXIT(
        {
            bool done = false;
            std::size_t size = 99;
            SXAudioUnitManager::midiProcessorComponents([&](SXAudioUnitManager::ComponentList list) {
                size = list.size();
                done = true;
            });
            const bool delivered = waitOnMain([&] { return done; });
            std::fprintf(stderr, "delivered %d, %zu components\n", int(delivered), size);
            std::_Exit(delivered && size == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "delivered 1, 0 components");
    // The flag is global, so it is put back for the tests that follow.
    GTEST_FLAG_SET(death_test_style, style);

    // The query runs and hands its delivery to the main queue, which runs it without calling anything.
    DispatchQueue::main().drain();
    SXAudioUnitManager::effectComponents(nullptr);
    // The queue was emptied just before, so any block that now runs was put there by the query.
    // Counting blocks is the only way to see a delivery that calls nobody.
    std::size_t ran = 0;
    EXPECT_TRUE(waitFor([&] { return (ran += DispatchQueue::main().drain()) > 0; })) << "nothing was delivered";
}

TEST_F(SXAudioUnitManagerTest, InstantiationLoadsOutOfProcessAndGivesNoneForFailuresAndNonInstruments) {
    // The handlers run on other threads, so what they share is atomic. The plain pointers are safe
    // to read only once the count has reached five.
    std::atomic<int> calls{0};
    std::shared_ptr<AVAudioUnit> effect, processor, missing;
    std::shared_ptr<AVAudioUnitMIDIInstrument> instrument;
    std::atomic<bool> notInstrumentGaveNone{false};
    std::atomic<bool> onCaller{false};
    const auto caller = std::this_thread::get_id();
    // Each handler stores its result first and calls this last. The atomic increment makes the
    // stored result visible to the thread that waits for the count.
    auto count = [&] {
        if (std::this_thread::get_id() == caller) onCaller = true;
        ++calls;
    };
    SXAudioUnitManager::createEffectAudioUnit(echoDescription(), [&](auto u) { effect = u, count(); });
    SXAudioUnitManager::createMIDIProcessorAudioUnit(arpDescription(), [&](auto u) { processor = u, count(); });
    SXAudioUnitManager::createEffectAudioUnit(describe(kAudioUnitType_Effect, "none"), [&](auto u) { missing = u, count(); });
    SXAudioUnitManager::createInstrumentAudioUnit(synthDescription(), [&](auto u) { instrument = u, count(); });
    // The component exists and can be made, but it isn't an instrument. The handler must still be
    // called, with none.
    SXAudioUnitManager::createInstrumentAudioUnit(echoDescription(), [&](auto u) { notInstrumentGaveNone = !u, count(); });
    // An assertion, since the results below may still be null or in the middle of being written if
    // a creation hasn't called back.
    ASSERT_TRUE(waitFor([&] { return calls == 5; })) << "not all five creations called back";
    // True as soon as one of the five handlers ran on the calling thread, so this covers them all.
    EXPECT_FALSE(onCaller);
    EXPECT_TRUE(std::dynamic_pointer_cast<AVAudioUnitEffect>(effect));
    EXPECT_EQ(processor->name(), "Arp");
    EXPECT_FALSE(missing);
    EXPECT_EQ(instrument->name(), "Synth");
    EXPECT_TRUE(notInstrumentGaveNone) << "an effect asked for as an instrument counts as none";
}

TEST_F(SXAudioUnitManagerTest, RequestsStoreTheirListsAndTellTheDelegateBeforeTheCompletionOnTheMainQueue) {
    auto manager = SXAudioUnitManager::make();
    auto delegate = std::make_shared<RecordingDelegate>();
    manager->setDelegate(delegate);
    // Pairs each request with the getter for the list it fills, as member function pointers, so
    // one loop can check all three kinds.
    struct Case {
        void (SXAudioUnitManager::*request)(SXAudioUnitManager::ComponentsHandler);
        SXAudioUnitManager::ComponentList (SXAudioUnitManager::*stored)() const;
        std::string notification;
        std::string oneOfOurs;
    };
    const Case cases[] = {
        {&SXAudioUnitManager::requestEffects, &SXAudioUnitManager::availableEffects, "effectsAvailable", "Echo"},
        {&SXAudioUnitManager::requestInstruments, &SXAudioUnitManager::availableInstruments, "instrumentsAvailable",
         "Synth"},
        {&SXAudioUnitManager::requestMIDIProcessors, &SXAudioUnitManager::availableMIDIProcessors,
         "midiProcessorsAvailable", "Arp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notification);
        // One delegate serves all three cases and its events add up, so each case counts from
        // where it starts.
        std::size_t delegateEventsBefore = delegate->events().size();
        std::size_t delegateEventsAtCompletion = 0;
        SXAudioUnitManager::ComponentList completed;
        bool done = false, onMain = false;
        ((*manager).*c.request)([&](SXAudioUnitManager::ComponentList list) {
            // Taken inside the completion: one event more than before means that the delegate had
            // been told by then, and told once.
            delegateEventsAtCompletion = delegate->events().size();
            completed = std::move(list);
            onMain = Thread::isMainThread();
            done = true;
        });
        ASSERT_TRUE(waitOnMain([&] { return done; })) << "the list never came on the main queue";
        EXPECT_TRUE(onMain);
        EXPECT_EQ(delegateEventsAtCompletion, delegateEventsBefore + 1) << "the delegate is told first";
        auto told = delegate->events().back();
        EXPECT_EQ(told.what, c.notification);
        EXPECT_TRUE(told.onMainThread);
        auto stored = ((*manager).*c.stored)();
        // The delegate, the completion and the getter must all give the same components in the
        // same order.
        EXPECT_EQ(told.components, stored);
        EXPECT_EQ(completed, stored);
        // Another test of this process may have registered more of ours, named to sort first.
        const auto oursStored = names(ours(stored));
        EXPECT_NE(std::find(oursStored.begin(), oursStored.end(), c.oneOfOurs), oursStored.end());
    }

    // Without a completion and without a delegate the list is still stored; nobody is called.
    auto quiet = SXAudioUnitManager::make();
    // There is no handler to wait for, so the wait below watches the stored list itself.
    quiet->requestEffects();
    ASSERT_TRUE(waitOnMain([&] { return !quiet->availableEffects().empty(); })) << "the list asked for without a completion was never stored";
}

TEST_F(SXAudioUnitManagerTest, CreateEffectNeedsARequestThenFindsListedNamesOutOfProcessAndInternalEffectsAtOnce) {
    auto manager = SXAudioUnitManager::make();
    const auto caller = std::this_thread::get_id();

    // Before any request: refused, also for an internal effect's name.
    for (const char* name : {"Echo", "SXMoogLadder"}) {
        // Empties the log for each name, so a message left by the previous one can't satisfy the
        // check.
        capture.clear();
        int calls = 0;
        bool none = false;
        manager->createEffect(name, [&](auto u) { none = !u, ++calls; });
        // Read without waiting, so the refusal has to come before createEffect returns.
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(none);
        EXPECT_TRUE(logged("You must call requestEffects before using this function. availableEffects is empty"));
    }

    manager->requestEffects();
    ASSERT_TRUE(waitOnMain([&] { return !manager->availableEffects().empty(); })) << "the effects never became available";

    // An internal effect: synchronously, on the caller's thread, started.
    std::shared_ptr<AVAudioUnit> internal;
    std::thread::id internalThread;
    // The assertion that follows doesn't wait either. If the unit came later, `internal` would
    // still be null there.
    manager->createEffect("SXMoogLadder", [&](auto u) { internal = u, internalThread = std::this_thread::get_id(); });
    ASSERT_TRUE(internal);
    EXPECT_EQ(internalThread, caller);
    // The unit bears the "Local " name although it was asked for without the prefix.
    EXPECT_EQ(internal->name(), "Local SXMoogLadder");

    // A listed component: later, on a worker thread, not attached anywhere.
    std::atomic<bool> done{false};
    std::shared_ptr<AVAudioUnit> listed;
    // Starts as the calling thread, so the comparison below passes only if the handler ran and ran
    // elsewhere.
    std::thread::id listedThread = caller;
    // `done` is set last. It is the atomic the test waits for, so the unit and the thread id are
    // complete once it is seen.
    manager->createEffect("Echo", [&](auto u) { listed = u, listedThread = std::this_thread::get_id(), done = true; });
    ASSERT_TRUE(waitFor([&] { return done.load(); })) << "the listed effect was never made";
    EXPECT_NE(listedThread, caller);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->audioComponentDescription(), echoDescription());
    // Attaching a listed component is left to the caller, whereas an internal effect arrives
    // already attached to the engine.
    EXPECT_FALSE(listed->engine());

    // Unknown names, including one that differs only in letter case: none, with the message.
    for (const char* name : {"echo", "sxmoogladder", "SXPeakLimiter"}) {
        capture.clear();
        int calls = 0;
        // Starts out holding a unit, so a null afterwards must have come from the handler.
        std::shared_ptr<AVAudioUnit> unit = listed;
        manager->createEffect(name, [&](auto u) { unit = u, ++calls; });
        EXPECT_EQ(calls, 1) << name;
        EXPECT_FALSE(unit) << name;
        EXPECT_TRUE(logged(std::string("Error: Unable to find ") + name + " in availableEffects.")) << name;
    }
}

TEST_F(SXAudioUnitManagerTest, CreateInstrumentAndMIDIProcessorFindOnlyListedNames) {
    auto manager = SXAudioUnitManager::make();
    // Before any request, and for a name not listed: none at once, nothing written.
    int calls = 0;
    manager->createInstrument("Synth", [&](auto u) {
        EXPECT_FALSE(u);
        ++calls;
    });
    manager->createMIDIProcessor("Arp", [&](auto u) {
        EXPECT_FALSE(u);
        ++calls;
    });
    // Both handlers must already have run, as nothing was waited for.
    EXPECT_EQ(calls, 2);

    bool listed = false;
    // The second request is made in the first one's completion, so `listed` turns true only after
    // both lists have arrived.
    manager->requestInstruments([&](auto) {
        manager->requestMIDIProcessors([&](auto) { listed = true; });
    });
    ASSERT_TRUE(waitOnMain([&] { return listed; })) << "the lists asked for never both came";
    capture.clear();
    manager->createInstrument("synth", [&](auto u) {
        EXPECT_FALSE(u);
        ++calls;
    });
    EXPECT_EQ(calls, 3);
    // Unlike createEffect, these two write no message for an unknown name; the none passed to the
    // handler is the whole answer.
    EXPECT_TRUE(capture.entries().empty());

    std::atomic<int> made{0};
    std::shared_ptr<AVAudioUnitMIDIInstrument> instrument;
    std::shared_ptr<AVAudioUnit> processor;
    // The count goes up after the result is stored, so both units can be read once it reaches 2.
    manager->createInstrument("Synth", [&](auto u) { instrument = u, ++made; });
    manager->createMIDIProcessor("Arp", [&](auto u) { processor = u, ++made; });
    ASSERT_TRUE(waitFor([&] { return made == 2; })) << "the instrument and the processor were not both made";
    EXPECT_EQ(instrument->audioComponentDescription(), synthDescription());
    EXPECT_EQ(processor->audioComponentDescription(), arpDescription());
}

// An empty completion is ignored, for a unit made at once as for one made later on a worker thread (where calling
// it would end the process).
TEST_F(SXAudioUnitManagerTest, AnEmptyCompletionIsIgnored) {
    auto manager = SXAudioUnitManager::make();
    manager->createEffect("Echo", nullptr);  // before any request
    bool listed = false;
    // The three requests are nested, so the flag is set only when the last list has come and the
    // names below can be found.
    manager->requestEffects([&](auto) {
        manager->requestInstruments([&](auto) { manager->requestMIDIProcessors([&](auto) { listed = true; }); });
    });
    ASSERT_TRUE(waitOnMain([&] { return listed; })) << "the three lists asked for never all came";
    // One name for each way createEffect can end: a listed component made later, an internal
    // effect made at once, and a name that isn't found.
    for (const char* name : {"Echo", "SXMoogLadder", "Nothing"}) manager->createEffect(name, nullptr);
    for (const char* name : {"Synth", "Nothing"}) manager->createInstrument(name, nullptr);
    for (const char* name : {"Arp", "Nothing"}) manager->createMIDIProcessor(name, nullptr);
    // The class-level functions are called directly as well, since they take a completion of their
    // own.
    SXAudioUnitManager::createEffectAudioUnit(echoDescription(), nullptr);
    SXAudioUnitManager::createInstrumentAudioUnit(synthDescription(), nullptr);
    // The worker threads take their work in order: once units asked for afterwards are all made, those were taken.
    std::atomic<int> made{0};
    // Without this wait the test could end before a worker had reached the units with no
    // completion, and would prove nothing about them.
    for (int i = 0; i < 8; ++i) SXAudioUnitManager::createEffectAudioUnit(echoDescription(), [&](auto) { ++made; });
    EXPECT_TRUE(waitFor([&] { return made == 8; })) << "the eight units asked for afterwards were not all made";
}

}  // namespace
