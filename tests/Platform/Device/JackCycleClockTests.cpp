// The host times a JACK client's cycles are given: locked to the frame count, following JACK's own estimate only when
// the two part by more than the slack.
#include "JackCycleClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kSlack = JackCycleClock::kSlackNanoseconds;

// The host time `frames` frames after `from` at the rate.
int64_t after(int64_t from, int64_t frames, double rate = kRate) {
    return from + std::llround(double(frames) * (1e9 / rate));
}

struct Cycle {
    jack_nframes_t frame;
    int64_t estimate;  // JACK's estimate of the frame's host time
    double rate;
    int64_t expected;  // the cycle's host time
};

struct ClockCase {
    std::string name;
    std::vector<Cycle> cycles;
};

// Cycles of 256 frames from frame `first`, JACK's estimate moved off the locked time by `wobble` nanoseconds.
Cycle cycle(jack_nframes_t first, int index, int64_t start, int64_t wobble = 0, double rate = kRate) {
    const auto frame = jack_nframes_t(first + jack_nframes_t(index) * 256u);
    const int64_t locked = after(start, int64_t(index) * 256, rate);
    return {frame, locked + wobble, rate, locked};
}

const int64_t start = 5 * kSecond;
const jack_nframes_t near32 = 0xFFFFFF00u;  // the counter wraps round within the next cycle
// The host time of the frame 256 frames on from an anchor at `anchor` at the rate, as the clock counts it.
int64_t next(int64_t anchor, double rate = kRate) { return after(anchor, 256, rate); }
const int64_t jumped = next(start) + kSlack + 1;
const int64_t at44 = next(start) + 10;

}  // namespace

TEST(JackCycleClock, GivesEachCycleItsHostTime) {
    const ClockCase cases[] = {
        // The first cycle takes JACK's estimate; later ones lie exactly their frames after it, however JACK's
        // estimate wobbles within the slack.
        {"locked within the slack",
         {cycle(1000, 0, start), cycle(1000, 1, start, kSlack), cycle(1000, 2, start, -kSlack),
          cycle(1000, 3, start, 900'000)}},
        // Parted by more than the slack (an xrun, a clock that drifted), the clock takes JACK's estimate again, and
        // locks to the frames from there.
        {"re-anchored past the slack",
         {cycle(1000, 0, start), {1256, jumped, kRate, jumped},
          {1512, next(jumped) - 5000, kRate, next(jumped)},
          {1768, after(jumped, 512) - 3 * kSlack, kRate, after(jumped, 512) - 3 * kSlack}}},
        // A skipped cycle: the frames jump by two periods, and so does the time.
        {"a skipped cycle", {cycle(1000, 0, start), cycle(1000, 2, start, 300'000), cycle(1000, 3, start)}},
        // JACK's frame counter is 32 bits wide: wrapping round to 0 keeps the lock.
        {"the frame counter wrapping round",
         {cycle(near32, 0, start), cycle(near32, 1, start, -400'000), cycle(near32, 2, start, 400'000),
          cycle(near32, 600, start, 700'000)}},
        // The lock holds however long ago it was taken: past 2^31 frames (12 hours at 48 kHz) as well.
        {"locked for longer than half the counter",
         {cycle(near32, 0, start), cycle(near32, 4'000'000, start, 600'000),
          cycle(near32, 8'388'608, start, -600'000), cycle(near32, 9'000'000, start, 600'000),
          cycle(near32, 16'777'216, start, 600'000), cycle(near32, 17'000'000, start, -600'000)}},
        // Another rate (the server restarted at its own): anchored again, cycles then apart at the new rate.
        {"a new rate",
         {cycle(1000, 0, start), {1256, at44, 44100, at44},
          {1512, next(at44, 44100) + 500'000, 44100, next(at44, 44100)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JackCycleClock clock;
        for (std::size_t i = 0; i < c.cycles.size(); ++i) {
            const Cycle& cycle = c.cycles[i];
            clock.beginCycle(cycle.frame, cycle.estimate, cycle.rate);
            EXPECT_EQ(int64_t(clock.cycleHostTime()), cycle.expected)
                << "cycle " << i << " (frame " << cycle.frame << ")";
        }
    }
}

// Within a cycle, a frame's host time and the frame a host time falls on are each other's inverse, before the cycle
// as after it: what a MIDI message is stamped with on its way in is what an outgoing one is placed by.
TEST(JackCycleClock, PlacesFramesAndHostTimesWithinACycle) {
    JackCycleClock clock;
    clock.beginCycle(77, start, kRate);
    EXPECT_EQ(int64_t(clock.hostTime(0)), start);
    EXPECT_EQ(int64_t(clock.hostTime(48)), start + 1'000'000);
    for (jack_nframes_t offset : {0u, 1u, 255u, 48000u})
        EXPECT_EQ(clock.frameOffset(clock.hostTime(offset)), int64_t(offset)) << offset;
    EXPECT_EQ(clock.frameOffset(uint64_t(start - 1'000'000)), -48);
    EXPECT_EQ(clock.frameOffset(uint64_t(start + 10'416)), 0) << "less than half a frame";
    EXPECT_EQ(clock.frameOffset(uint64_t(start + 10'417)), 1) << "more than half a frame";
}
