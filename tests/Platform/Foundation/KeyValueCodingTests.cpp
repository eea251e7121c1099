/*
 * Checks reading, writing and observing properties by string key, using a small object that
 * publishes a double, a bool and an int. A write by key arrives as an NSNumber, is converted to
 * the property's type and goes through the object's own setter, which stores the value and then
 * announces the key. Observers so hear the value as stored, whether the write came by key or by a
 * direct setter call. An observation lasts as long as its handle does, so the tests keep handles
 * in variables. The last test does all this from five threads at once, which is why the object's
 * fields are atomic.
 */
#include "KeyValueCoding.h"

#include "NSException.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A small object with one property of each kind: a clamped level (member functions), a switch and a mode
// (callables). Each setter stores, then tells the observers.
class Knob : public KeyValueCoding {
public:
    // The published accessors all hold this pointer. The atomic members make a Knob neither
    // copyable nor movable, so the pointer cannot end up in another object.
    Knob() {
        publish("level", this, &Knob::level, &Knob::setLevel);
        publish<bool>("enabled", [this] { return enabled_.load(); }, [this](bool on) { setEnabled(on); });
        publish<int>("mode", [this] { return mode_.load(); }, [this](int m) {
            mode_ = m;
            didChangeValue("mode");
        });
    }
    double level() const { return level_.load(); }
    void setLevel(double v) {
        // Clamped before the store, so neither a reader nor an observer sees a value outside 0 to
        // 1: writing 7.0 stores 1.0, and -4 stores 0.0.
        level_ = std::clamp(v, 0.0, 1.0);
        // Only the key is passed, so the store has to come first for observers to be given the new
        // value.
        didChangeValue("level");
    }
    void setEnabled(bool on) {
        enabled_ = on;
        didChangeValue("enabled");
    }
    int mode() const { return mode_.load(); }

private:
    std::atomic<double> level_{0.5};
    std::atomic<bool> enabled_{false};
    std::atomic<int> mode_{0};
};

TEST(NSNumber, ReadsBackAsEachTypeAsThePlatformConverts) {
    struct Case {
        NSNumber number;
        double asDouble;
        bool asBool;
        int asInt;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Conversion to int drops the fraction towards zero, so -2.9 gives -2, and a number beyond the
    // range stops at the nearest limit, as 1e300 does. Conversion to bool tests the number itself,
    // not its int form: 0.25 is true although its int is 0. 0.25f is exact in binary, so it
    // compares equal as a double.
    const Case cases[] = {
        {true, 1, true, 1},          {0, 0, false, 0},           {-3, -3, true, -3},
        {2.9, 2.9, true, 2},         {-2.9, -2.9, true, -2},     {0.25f, 0.25, true, 0},
        {1e300, 1e300, true, std::numeric_limits<int>::max()}, {-1e300, -1e300, true, std::numeric_limits<int>::min()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.number.value<double>(), c.asDouble);
        EXPECT_EQ(c.number.value<bool>(), c.asBool);
        EXPECT_EQ(c.number.value<int>(), c.asInt);
    }
    // NaN stands outside the table because it is unequal even to itself, so the table's check of
    // the double would fail.
    EXPECT_EQ(NSNumber(nan).value<int>(), 0);  // never an undefined cast
    // Equality goes by numeric value across kinds, while the number still remembers that it was
    // made from a bool.
    EXPECT_EQ(NSNumber(true), NSNumber(1.0));
    EXPECT_EQ(NSNumber(true).kind(), NSNumber::Kind::boolean);
}

TEST(KeyValueCoding, ReadsAndWritesThroughThePropertysOwnAccessors) {
    Knob knob;
    // Keys are listed in the order they were published, not alphabetically.
    EXPECT_EQ(knob.publishedKeys(), (std::vector<std::string>{"level", "enabled", "mode"}));
    EXPECT_EQ(knob.value("level").doubleValue(), 0.5);

    knob.setValue(7.0, "level");  // the setter's clamp applies
    EXPECT_EQ(knob.level(), 1.0);
    knob.setValue(2.0, "enabled");  // any non-zero number is true
    EXPECT_TRUE(knob.value("enabled").boolValue());
    knob.setValue(3.7, "mode");  // truncated for an integer property
    EXPECT_EQ(knob.mode(), 3);
}

TEST(KeyValueCoding, AnUnknownKeyRaisesAndChangesNothing) {
    Knob knob;
    int calls = 0;
    // Watches a valid key, to show that the failed write below tells nobody.
    auto watching = knob.observe("level", [&](const NSNumber&) { ++calls; });
    try {
        knob.setValue(0.9, "levle");
        FAIL() << "no exception";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "NSUnknownKeyException");
        // The reason names the concrete class, although Knob itself defines no such lookup.
        EXPECT_NE(e.reason().find("Knob"), std::string::npos);
        EXPECT_NE(e.reason().find("not key value coding-compliant for the key levle."), std::string::npos);
    }
    EXPECT_THROW(knob.value("Level"), NSException);  // keys are case-sensitive
    EXPECT_THROW((void)knob.observe("", [](const NSNumber&) {}), NSException);
    EXPECT_EQ(knob.level(), 0.5);
    EXPECT_EQ(calls, 0);
}

TEST(KeyValueCoding, ObserversHearEveryWriteOfTheirKeyOnceWithTheStoredValue) {
    Knob knob;
    std::vector<double> levels;
    int modes = 0;
    auto level = knob.observe("level", [&](const NSNumber& v) { levels.push_back(v.doubleValue()); });
    auto mode = knob.observe("mode", [&](const NSNumber&) { ++modes; });

    knob.setLevel(0.25);        // through the setter
    knob.setValue(-4, "level");  // by key: clamped before the observer hears it
    knob.setLevel(0.0);          // the same value again is still a write
    EXPECT_EQ(levels, (std::vector<double>{0.25, 0.0, 0.0}));
    EXPECT_EQ(modes, 0);

    // Ends this observation alone: the level list stays at three entries, while the mode observer
    // still hears its write.
    level.invalidate();
    knob.setLevel(0.75);
    EXPECT_EQ(levels.size(), 3u);
    knob.setValue(1, "mode");
    EXPECT_EQ(modes, 1);
}

TEST(KeyValueCoding, AnObservationMayOutliveItsObjectAndEndsWhenDropped) {
    int calls = 0;
    NSKeyValueObservation outliving;
    {
        Knob knob;
        outliving = knob.observe("enabled", [&](const NSNumber&) { ++calls; });
        {
            // Ends at the closing brace, before the write below. Adding 100 makes a stray call
            // from it plain: the count would be 101 instead of 1.
            auto dropped = knob.observe("enabled", [&](const NSNumber&) { calls += 100; });
        }
        knob.setEnabled(true);
    }
    EXPECT_EQ(calls, 1);
    outliving.invalidate();  // its object is gone: nothing to do
}

// Writers on several threads, by key and by setter, while observations come and go: every write that an
// observer was present for reaches it on the writing thread, and none after it ended.
TEST(KeyValueCoding, WritesFromSeveralThreadsReachTheObserversOnTheirOwnThreads) {
    Knob knob;
    std::atomic<int> heard{0};
    std::atomic<bool> wrongThread{false};
    // Sized once and never grown. Each writer fills its own slot before it raises the ready count,
    // and nobody writes to the knob until that count is 5, so the observer can search the slots
    // without a lock.
    std::vector<std::thread::id> writers(4);
    auto steady = knob.observe("level", [&](const NSNumber& v) {
        heard.fetch_add(1);
        const auto self = std::this_thread::get_id();
        if (std::find(writers.begin(), writers.end(), self) == writers.end()) wrongThread = true;
        // The same flag also records a value outside the clamped range.
        if (v.doubleValue() < 0 || v.doubleValue() > 1) wrongThread = true;
    });
    constexpr int kWrites = 2000;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            writers[std::size_t(t)] = std::this_thread::get_id();
            ready.fetch_add(1);
            // Five is the four writers and the churning thread; starting together makes their work
            // overlap.
            if (!spinUntil([&] { return ready.load() == 5; })) ADD_FAILURE() << "the five threads never all started";
            for (int i = 0; i < kWrites; ++i) {
                // Odd threads write 0, 1 and 2 by key, even ones 0 to 1.999 by setter. Both go
                // past 1, so the clamp is at work on both routes.
                if (t % 2)
                    knob.setValue(double(i % 3), "level");
                else
                    knob.setLevel(i * 0.001);
            }
        });
    std::thread churn([&] {
        ready.fetch_add(1);
        if (!spinUntil([&] { return ready.load() == 5; })) ADD_FAILURE() << "the five threads never all started";
        for (int i = 0; i < 200; ++i) {
            // Registered and dropped within each round, so the list of observers changes while the
            // writers are going through it.
            auto passing = knob.observe("level", [](const NSNumber&) {});
            (void)knob.value("level");
        }
    });
    for (auto& t : threads) t.join();
    churn.join();
    // Repeated values count too, so the steady observer must hear all 4 * 2000 = 8000 writes.
    EXPECT_EQ(heard.load(), 4 * kWrites);
    EXPECT_FALSE(wrongThread.load());
}

}  // namespace
