// The component registry as listed: entries as components with the platform's type names, the registration
// notification on a new and a replaced entry, and instantiation loaded "out of process" on a worker thread.
#include "AudioComponentRegistry.h"
#include "AVAudioUnit.h"
#include "AVAudioUnitComponentManager.h"
#include "BuiltInEffectRegistry.h"
#include "DispatchQueue.h"
#include "NotificationCenter.h"
#include "TestAudioUnits.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// Of the maker the listing test counts the entries of, unless another is named.
AudioComponentDescription describe(const char (&type)[5], const char (&subType)[5], OSType maker = fourCharCode("Lstn")) {
    // The parameters are references to arrays of five chars, four letters and the terminator, so a
    // literal of another length does not compile. Flags and mask stay 0.
    return {fourCharCode(type), fourCharCode(subType), maker, 0, 0};
}

// Serves as the factory for every entry registered here, whatever its type code. The listing tests
// look at the entries and do not make a unit from them.
std::shared_ptr<AUAudioUnit> makePassThrough(const AudioComponentDescription& d, AudioComponentInstantiationOptions o) {
    return std::make_shared<TestAudioUnits::PassThroughUnit>(d, o);
}

// The registry is shared by the whole process, so tests pick out their own entries by maker code
// instead of counting everything listed.
std::vector<std::shared_ptr<AVAudioUnitComponent>> withManufacturer(OSType manufacturer) {
    return AVAudioUnitComponentManager::shared().components([&](const AVAudioUnitComponent& c) {
        return c.audioComponentDescription().componentManufacturer == manufacturer;
    });
}

TEST(AVAudioUnitComponentManager, ListsEntriesWithTheirNamesAndTheTypeNamesOfTheirComponentTypes) {
    // Pairs the name an entry is registered under with the three strings the component must derive
    // from it and from its type code.
    struct Case {
        AudioComponentDescription description;
        const char* registeredName;
        std::string name, manufacturer, typeName;
    };
    // A registered name is split at the colon: "Maker: Echo" gives the manufacturer "Maker" and
    // the name "Echo". Without a colon the whole text is the name and the manufacturer is empty. A
    // type code the platform has no name for, such as "zzzz", is shown as its own four letters.
    const Case cases[] = {
        {describe("aufx", "lst1"), "Maker: Echo", "Echo", "Maker", AVAudioUnitTypeEffect},
        {describe("aumf", "lst2"), "Local Thing", "Local Thing", "", AVAudioUnitTypeMusicEffect},
        {describe("aumu", "lst3"), "Synth", "Synth", "", AVAudioUnitTypeMusicDevice},
        {describe("aumi", "lst4"), "Arp", "Arp", "", AVAudioUnitTypeMIDIProcessor},
        {describe("augn", "lst5"), "Tone", "Tone", "", AVAudioUnitTypeGenerator},
        {describe("auol", "lst6"), "Render", "Render", "", AVAudioUnitTypeOfflineEffect},
        {describe("zzzz", "lst7"), "Odd", "Odd", "", "zzzz"},
    };
    for (const auto& c : cases) AUAudioUnit::registerSubclass(makePassThrough, c.description, c.registeredName, 3);

    auto listed = withManufacturer(fourCharCode("Lstn"));
    // Has to hold before the loop, which uses the same index for both lists.
    ASSERT_EQ(listed.size(), std::size(cases));
    for (std::size_t i = 0; i < listed.size(); ++i) {  // in registration order
        SCOPED_TRACE(cases[i].registeredName);
        EXPECT_EQ(listed[i]->name(), cases[i].name);
        EXPECT_EQ(listed[i]->manufacturerName(), cases[i].manufacturer);
        EXPECT_EQ(listed[i]->typeName(), cases[i].typeName);
        EXPECT_EQ(listed[i]->audioComponentDescription(), cases[i].description);
        EXPECT_EQ(listed[i]->version(), 3u);
    }

    // The built-in effects are listed as effects without anyone registering them first. (Other built-in units,
    // such as the silent instrument, are registered when first made, which an earlier test may have done.)
    using namespace BuiltInEffectRegistry;
    // Not compared by count, since other units of this maker may or may not be registered by now;
    // the loop looks up each effect it needs.
    const auto builtIn = withManufacturer(kAudioUnitManufacturer_Apple);
    for (const auto& effect : {distortionDescription(), lowPassFilterDescription(), highPassFilterDescription(),
                               lowShelfFilterDescription(), highShelfFilterDescription(),
                               dynamicsProcessorDescription(), delayDescription(), reverbDescription(),
                               reverb2Description()}) {
        const auto listed = std::find_if(builtIn.begin(), builtIn.end(), [&](const auto& c) {
            return c->audioComponentDescription() == effect;
        });
        // Stops the test if the effect is missing, because the next line dereferences the
        // iterator.
        ASSERT_NE(listed, builtIn.end()) << effect.componentSubType;
        EXPECT_EQ((*listed)->typeName(), AVAudioUnitTypeEffect);
    }
}

TEST(AVAudioUnitComponentManager, RegistrationPostsTheChangeForANewAndAReplacedEntryAndListsTheReplacementInPlace) {
    // The checks below read the count straight after each registration, with no wait, so the
    // notification has to be posted before registerSubclass returns.
    std::atomic<int> posts{0};
    auto token = NotificationCenter::defaultCenter().addObserver(kAudioComponentRegistrationsChangedNotification,
                                                                 nullptr, [&](const Notification& n) {
                                                                     // The change concerns the registry as a whole, so
                                                                     // the post names no sender; the observer is likewise
                                                                     // added with nullptr.
                                                                     EXPECT_EQ(n.object, nullptr);
                                                                     // The registry is not locked by then.
                                                                     EXPECT_FALSE(AudioComponentRegistry::shared().entries().empty());
                                                                     ++posts;
                                                                 });
    // Entries of a maker of their own, new each time the test runs: the registry keeps what was registered before.
    static OSType runs = 0;
    // Adding the counter changes the last letter of the code: "Rpl0" in the first run, "Rpl1" in
    // the second. A repeated run in one process would otherwise find its entries already there and
    // the counts of posts would be off.
    const OSType maker = fourCharCode("Rpl0") + runs++;
    const auto first = describe("aufx", "rpl1", maker), second = describe("aufx", "rpl2", maker);
    AUAudioUnit::registerSubclass(makePassThrough, first, "Old", 1);
    EXPECT_EQ(posts, 1);
    AUAudioUnit::registerSubclass(makePassThrough, second, "Next", 1);
    EXPECT_EQ(posts, 2);
    // The same component under another name and version: this replaces the entry, and a
    // replacement is announced as a new entry is.
    AUAudioUnit::registerSubclass(makePassThrough, first, "New", 2);
    EXPECT_EQ(posts, 3);
    // Registering the same class again under the same name and version, as every node initialiser does, is no news.
    AUAudioUnit::registerSubclass(makePassThrough, first, "New", 2);
    EXPECT_EQ(posts, 3);
    NotificationCenter::defaultCenter().removeObserver(token);

    auto listed = AVAudioUnitComponentManager::shared().components([&](const AVAudioUnitComponent& c) {
        return c.audioComponentDescription().sameComponent(first) || c.audioComponentDescription().sameComponent(second);
    });
    ASSERT_EQ(listed.size(), 2u);
    // "New" was registered last but stands first, in the place "Old" had. Had the old entry been
    // removed and the new one appended, "Next" would come first.
    EXPECT_EQ(listed[0]->name(), "New");
    EXPECT_EQ(listed[0]->version(), 2u);
    EXPECT_EQ(listed[1]->name(), "Next");
}

TEST(AVAudioUnitComponentManager, InvalidationIsPostedWithTheUnitAsSender) {
    // Puts the test units in the registry, without which instantiate could not find the
    // description. Calling it again from another test is harmless to these checks.
    TestAudioUnits::registerAll();
    auto unit = AUAudioUnit::instantiate(TestAudioUnits::passThroughDescription());
    std::shared_ptr<AUAudioUnit> carried;
    // An untyped pointer used for comparing identity, whereas carried takes a shared reference to
    // the unit from the notification's values.
    const void* sender = nullptr;
    auto token = NotificationCenter::defaultCenter().addObserver(
        kAudioComponentInstanceInvalidationNotification, nullptr, [&](const Notification& n) {
            sender = n.object;
            if (auto u = n.value<std::shared_ptr<AUAudioUnit>>(kAudioComponentInstanceInvalidationUnitKey)) carried = *u;
        });
    // Posted directly, without a real failure of the unit; the observer has run by the time this
    // returns, so it can be removed at once.
    AudioComponentRegistry::postInstanceInvalidation(unit);
    NotificationCenter::defaultCenter().removeObserver(token);
    // The unit travels twice: as the bare sender pointer, by which an observer can filter, and as
    // a shared pointer under the key, which keeps the unit alive for whoever takes it.
    EXPECT_EQ(sender, unit.get());
    EXPECT_EQ(carried, unit);
}

TEST(AVAudioUnitComponentManager, OutOfProcessInstantiationCompletesLaterOnAWorkerThread) {
    TestAudioUnits::registerAll();
    struct Case {
        AudioComponentDescription description;
        bool made;
    };
    // The second description uses a subtype that these tests do not register, so its instantiation
    // must end in an error and still call the completion handler.
    const Case cases[] = {{TestAudioUnits::passThroughDescription(), true}, {describe("aufx", "none"), false}};
    for (const auto& c : cases) {
        std::atomic<bool> done{false};
        std::shared_ptr<AVAudioUnit> unit;
        std::exception_ptr error;
        std::thread::id completionThread;
        AVAudioUnit::instantiate(c.description, kAudioComponentInstantiation_LoadOutOfProcess,
                                 [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr e) {
                                     unit = std::move(u);
                                     error = e;
                                     completionThread = std::this_thread::get_id();
                                     // Set last on purpose: the atomic store makes the unit, error
                                     // and thread id written before it visible to the test thread
                                     // once that thread reads true, so those three need no lock.
                                     done = true;
                                 });
        // The test thread polls here, so a completion that does not come ends the test with a
        // message instead of hanging it.
        ASSERT_TRUE(waitFor([&] { return done.load(); })) << "the instantiation never completed";
        EXPECT_NE(completionThread, std::this_thread::get_id());
        // Exactly one of the two is set: a unit and no error for the registered description, an
        // error and no unit for the unknown one.
        EXPECT_EQ(bool(unit), c.made);
        EXPECT_EQ(bool(error), !c.made);
        if (c.made) {
            // The caller asked for a plain AVAudioUnit; the class made must still be the effect
            // subclass that suits the component.
            EXPECT_TRUE(std::dynamic_pointer_cast<AVAudioUnitEffect>(unit));
            // Instantiating does not attach: the unit belongs to no engine until one takes it.
            EXPECT_FALSE(unit->engine());
        }
    }
}

}  // namespace
