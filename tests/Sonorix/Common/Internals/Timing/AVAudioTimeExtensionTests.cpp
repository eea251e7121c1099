/*
 * Checks arithmetic on audio times, which may carry a host time, a sample time with its rate, both
 * or neither. The tables describe inputs and results as Fields: timeOf builds a time from them and
 * expectFields compares a result with them. The cases move times by seconds, complete a time from
 * an anchor, measure intervals and convert between ticks and seconds. The expected numbers rest on
 * a host tick of one nanosecond. Only the last test replaces the host clock, and it returns to the
 * system clock before it ends.
 */
#include "AVAudioTimeExtension.h"
#include "HostTicks.h"
#include "MachTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace {

// What a time carries, for comparing in tables.
struct Fields {
    // An empty optional means the time does not carry the field, which differs from 0, a valid
    // time.
    std::optional<uint64_t> host;
    std::optional<int64_t> sample;
    // Has meaning only together with a sample time, and stays 0 otherwise.
    double rate = 0;
};

// The case with both fields must come first, because either of the next two checks would match it
// as well and drop a field. The argument type picks the overload: unsigned for host time, signed
// for sample time.
std::shared_ptr<AVAudioTime> timeOf(const Fields& f) {
    if (f.host && f.sample) return AVAudioTime::make(*f.host, *f.sample, f.rate);
    if (f.host) return AVAudioTime::make(*f.host);
    if (f.sample) return AVAudioTime::make(*f.sample, f.rate);
    return std::make_shared<AVAudioTime>();
}

// Validity is checked for both fields, so a field that should not be there fails too. Values are
// compared only where expected, and the rate only along with a sample time.
void expectFields(const AVAudioTime& time, const Fields& expected, const std::string& label) {
    EXPECT_EQ(time.isHostTimeValid(), expected.host.has_value()) << label;
    EXPECT_EQ(time.isSampleTimeValid(), expected.sample.has_value()) << label;
    if (expected.host) {
        EXPECT_EQ(time.hostTime(), *expected.host) << label;
    }
    if (expected.sample) {
        EXPECT_EQ(time.sampleTime(), *expected.sample) << label;
        EXPECT_EQ(time.sampleRate(), expected.rate) << label;
    }
}

}  // namespace

// Samples move by the seconds times the time's own rate, cut toward zero: 0.5 s at 44100 is 22050,
// taking 100 to 22150, while 0.00001 s is 0.441 of a sample and adds nothing.
TEST(AVAudioTimeExtensionTest, OffsetMovesWhicheverFieldsTheTimeCarries) {
    struct Case {
        const char* label;
        Fields time;
        double seconds;
        Fields expected;
    } cases[] = {
        {"sample only", {{}, 1000, 48000}, 1, {{}, 49000, 48000}},
        {"host only", {5 * kSecond, {}, 0}, 1.5, {6 * kSecond + kSecond / 2, {}, 0}},
        {"both", {5 * kSecond, 100, 44100}, 0.5, {5 * kSecond + kSecond / 2, 22150, 44100}},
        {"backwards", {5 * kSecond, 44100, 44100}, -1, {4 * kSecond, 0, 44100}},
        {"half a second truncates", {{}, 0, 44100}, 0.5, {{}, 22050, 44100}},
        {"less than a sample adds none", {{}, 0, 44100}, 0.00001, {{}, 0, 44100}},
        {"truncates toward zero going back", {{}, 0, 44100}, -0.00001, {{}, 0, 44100}},
        // Past either end of the host clock the time stops there.
        {"before the clock's start", {kSecond, {}, 0}, -2, {0, {}, 0}},
        {"past the clock's end", {std::numeric_limits<uint64_t>::max() - 1, {}, 0}, 1,
         {std::numeric_limits<uint64_t>::max(), {}, 0}},
    };
    for (const auto& c : cases) {
        auto moved = AVAudioTimeExtension::offset(timeOf(c.time), c.seconds);
        expectFields(*moved, c.expected, c.label);
    }
}

TEST(AVAudioTimeExtensionTest, OffsetOfATimeWithNeitherFieldIsThatVeryTime) {
    auto empty = std::make_shared<AVAudioTime>();
    // Compares the pointers, so an equal copy would not do.
    EXPECT_EQ(AVAudioTimeExtension::offset(empty, 3), empty);
}

// An integer operand means seconds, not ticks or samples: `t + 2` adds 2 * 44100 = 88200 samples,
// taking 441000 to 529200, and two seconds of host time.
TEST(AVAudioTimeExtensionTest, OperatorsMoveBySecondsAndIntegersCountWholeSeconds) {
    auto t = AVAudioTime::make(uint64_t(10 * kSecond), int64_t(441000), 44100.0);
    struct Case {
        const char* label;
        std::shared_ptr<AVAudioTime> moved;
        Fields expected;
    } cases[] = {
        {"+ 0.5", t + 0.5, {10 * kSecond + kSecond / 2, 463050, 44100}},
        {"- 0.5", t - 0.5, {10 * kSecond - kSecond / 2, 418950, 44100}},
        {"+ 2", t + 2, {12 * kSecond, 529200, 44100}},
        {"- 2", t - 2, {8 * kSecond, 352800, 44100}},
        {"- int64 3", t - int64_t(3), {7 * kSecond, 308700, 44100}},
    };
    for (const auto& c : cases) expectFields(*c.moved, c.expected, c.label);
    expectFields(*t, {10 * kSecond, 441000, 44100}, "the original is unchanged");
}

// The missing field follows from the distance to the anchor. A host time one second after it gives
// sample 44100, and sample 88200 gives host second 10 + 88200 / 44100 = 12. The distance may be
// negative, so unsigned host times cannot simply be subtracted. A different rate, an incomplete
// anchor, or a time with both fields or neither returns the time as it came.
TEST(AVAudioTimeExtensionTest, ExtrapolateCompletesFromAnAnchorWithBothFields) {
    const Fields anchor{10 * kSecond, 0, 44100};
    struct Case {
        const char* label;
        Fields time;
        Fields anchor;
        Fields expected;
        bool same;  // the receiver itself comes back
    } cases[] = {
        {"host one second after the anchor", {11 * kSecond, {}, 0}, anchor, {11 * kSecond, 44100, 44100}, false},
        {"host before the anchor", {9 * kSecond, {}, 0}, anchor, {9 * kSecond, -44100, 44100}, false},
        // 1/3 of a sample past 22050 rounds down; 2/3 rounds up.
        {"rounds to the nearest sample", {10 * kSecond + kSecond / 2 + 7559, {}, 0}, anchor,
         {10 * kSecond + kSecond / 2 + 7559, 22050, 44100}, false},
        {"rounds up from two thirds", {10 * kSecond + kSecond / 2 + 15118, {}, 0}, anchor,
         {10 * kSecond + kSecond / 2 + 15118, 22051, 44100}, false},
        {"sample at the anchor's rate", {{}, 88200, 44100}, anchor, {12 * kSecond, 88200, 44100}, false},
        {"sample before the anchor", {{}, -22050, 44100}, anchor, {10 * kSecond - kSecond / 2, -22050, 44100}, false},
        {"sample at another rate", {{}, 48000, 48000}, anchor, {{}, 48000, 48000}, true},
        {"both already", {1, 2, 44100}, anchor, {1, 2, 44100}, true},
        {"neither", {}, anchor, {}, true},
        {"anchor without sample time", {11 * kSecond, {}, 0}, {10 * kSecond, {}, 0}, {11 * kSecond, {}, 0}, true},
        {"anchor without host time", {{}, 5, 44100}, {{}, 0, 44100}, {{}, 5, 44100}, true},
    };
    for (const auto& c : cases) {
        auto time = timeOf(c.time);
        auto completed = AVAudioTimeExtension::extrapolateTimeShimmed(time, *timeOf(c.anchor));
        expectFields(*completed, c.expected, c.label);
        // Pointer equality tells a time handed back untouched from a new one with the same fields.
        EXPECT_EQ(completed == time, c.same) << c.label;
    }
}

// Host times are compared first and sample times only when the hosts cannot be. In the "host wins"
// row the equal sample times would give 0, but the answer is 1. With no field in common there is
// no interval.
TEST(AVAudioTimeExtensionTest, TimeIntervalSinceComparesWhatBothTimesCarry) {
    struct Case {
        const char* label;
        Fields time;
        Fields other;
        std::optional<double> expected;
    } cases[] = {
        {"host times half a second apart", {kSecond + kSecond / 2, {}, 0}, {kSecond, {}, 0}, 0.5},
        {"host times the other way", {kSecond, {}, 0}, {kSecond + kSecond / 2, {}, 0}, -0.5},
        {"sample times at the receiver's rate", {{}, 44100, 44100}, {{}, 22050, 44100}, 0.5},
        {"host wins over sample", {2 * kSecond, 0, 44100}, {kSecond, 0, 44100}, 1.0},
        {"host only against sample only", {kSecond, {}, 0}, {{}, 0, 44100}, std::nullopt},
        {"neither against both", {}, {kSecond, 0, 44100}, std::nullopt},
        {"both against neither", {kSecond, 0, 44100}, {}, std::nullopt},
        {"neither against neither", {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto interval = AVAudioTimeExtension::timeIntervalSince(*timeOf(c.time), *timeOf(c.other));
        // Stops before an empty interval could be dereferenced below.
        ASSERT_EQ(interval.has_value(), c.expected.has_value()) << c.label;
        if (c.expected) {
            EXPECT_NEAR(*interval, *c.expected, 1e-9) << c.label;
        }
    }
}

TEST(AVAudioTimeExtensionTest, HostTicksAndSeconds) {
    EXPECT_DOUBLE_EQ(AVAudioTimeExtension::secondsPerHostTick(), 1e-9);
    auto t = AVAudioTime::make(uint64_t(3 * kSecond));
    EXPECT_DOUBLE_EQ(AVAudioTimeExtension::toSeconds(*t, kSecond), 2.0);
    // A time without a host time counts as 0 seconds rather than as an error.
    EXPECT_DOUBLE_EQ(AVAudioTimeExtension::toSeconds(*AVAudioTime::make(int64_t(5), 44100.0), 0), 0.0);
    // A later host time gives a negative span, not a wrapped one.
    EXPECT_DOUBLE_EQ(AVAudioTimeExtension::toSeconds(*t, 4 * kSecond), -1.0);

    auto later = AVAudioTimeExtension::secondsToAudioTime(kSecond, 1.25);
    expectFields(*later, {2 * kSecond + kSecond / 4, {}, 0}, "seconds to audio time");
    // A tenth of a tick is cut toward zero, so the host time does not step back by one.
    expectFields(*AVAudioTimeExtension::secondsToAudioTime(kSecond, -1e-10), {kSecond, {}, 0}, "under one tick back");
}

TEST(AVAudioTimeExtensionTest, NowReadsTheHostClockAndAnInjectedClockGovernsIt) {
    // The manual clock stands still until it is advanced, which lets the readings be compared
    // exactly.
    MachTestClock::set(42 * kSecond);
    expectFields(*AVAudioTimeExtension::now(), {42 * kSecond, {}, 0}, "manual clock");
    MachTestClock::advance(kSecond / 2);
    expectFields(*AVAudioTimeExtension::now(), {42 * kSecond + kSecond / 2, {}, 0}, "advanced");
    // The clock is shared by the process, so it is handed back to the system here, also for tests
    // that run later.
    MachTestClock::useSystemClock();
    // Read before now(), so the later reading can only be equal or greater.
    uint64_t before = mach_absolute_time();
    auto now = AVAudioTimeExtension::now();
    EXPECT_TRUE(now->isHostTimeValid());
    EXPECT_FALSE(now->isSampleTimeValid());
    EXPECT_GE(now->hostTime(), before);
}
