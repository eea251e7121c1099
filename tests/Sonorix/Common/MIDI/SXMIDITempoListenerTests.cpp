/*
 * Feeds a tempo listener hand-stamped MIDI clock bytes and checks the tempo, texts, notices and
 * histories that come out, then tests two statistics classes on their own. Two times run side by
 * side: the stamps in `time`, from which tempo is measured, and the dispatch test clock, which
 * makes timeouts expire. The fixture's `clocks` moves the first, and tests move the second with
 * `clock.advance`. Expiry is delivered through the main queue, so each advance is followed by a
 * drain before the results are checked.
 */
#include "DispatchQueue.h"
#include "DispatchTime.h"
#include "OSLog.h"
#include "SXMIDITempoListener.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class RecordingTempoObserver : public SXMIDITempoObserver {
public:
    void midiClockLeaderMode() override { notices.push_back("leaderMode"); }
    void midiClockLeaderEnabled() override { notices.push_back("leaderEnabled"); }
    void receivedTempo(double bpm, const std::string& label) override {
        tempi.push_back(bpm);
        labels.push_back(label);
    }
    std::vector<std::string> notices;
    std::vector<double> tempi;
    std::vector<std::string> labels;
};

class RecordingSRTObserver : public SXMIDISystemRealTimeObserver {
public:
    void startSRT(SXMIDISystemRealTimeListener& listener) override { record("start", listener); }
    void stopSRT(SXMIDISystemRealTimeListener& listener) override { record("stop", listener); }
    void continueSRT(SXMIDISystemRealTimeListener& listener) override { record("continue", listener); }
    // Reads the state during the callback, so a test sees what an observer would find at that
    // moment, not the state after the whole sequence.
    void record(const char* name, SXMIDISystemRealTimeListener& listener) {
        calls.push_back(name);
        states.push_back(listener.state());
    }
    std::vector<std::string> calls;
    std::vector<SXMIDISystemRealTimeListener::SRTState> states;
};

// The raw tempo of one clock interval in nanoseconds, as the listener measures it.
double rawTempo(uint64_t intervalNanoseconds) {
    // Nanoseconds become microseconds, then clocks per second, then quarter notes per minute at 24
    // clocks each. 20,833,000 ns gives 48.0008 clocks a second, 120.0019 bpm, and 120.0569 with
    // the 0.055 added.
    return 1000000.0 / (static_cast<double>(intervalNanoseconds) / 1000.0) / 24 * 60 + 0.055;
}

// Stamps are whole nanoseconds, so 120 bpm becomes 20,833,333. Expected tempi therefore go through
// rawTempo(interval(bpm)) and not through bpm itself.
uint64_t interval(double bpm) { return static_cast<uint64_t>(std::llround(60e9 / (bpm * 24))); }

std::string label(double bpm) {
    char text[64];
    std::snprintf(text, sizeof text, "%3.2f", bpm);
    return text;
}

class SXMIDITempoListenerTest : public ::testing::Test {
protected:
    // Drains first so that work queued by an earlier test cannot run in this one. The observer
    // joins after make, so it does not hear what is announced during construction.
    void SetUp() override {
        mainQueue.drain();
        listener = SXMIDITempoListener::make(0.98, 1);
        listener->addObserver(observer);
    }
    // The handle goes first, then 60 s on the test clock carry any 1.6 s timeout past its end, and
    // the drain runs what is due while the observer still exists.
    void TearDown() override {
        listener.reset();
        clock.advance(60);
        mainQueue.drain();
    }

    void send(uint8_t byte, uint64_t time) { listener->receivedMIDISystemCommand({byte}, std::nullopt, time); }
    // Clock bytes `intervals` apart from `time` on; the main queue runs between them as a run loop would.
    void clocks(const std::vector<uint64_t>& intervals) {
        // `time` moves before the byte is sent and keeps its value between calls, so a later call
        // carries on the same stream. On a fresh listener n steps give n - 1 measurements, as the
        // first byte has no predecessor. The dispatch clock stands still here, so no timeout
        // expires however many bytes are sent.
        for (uint64_t step : intervals) {
            time += step;
            send(0xF8, time);
            mainQueue.drain();
        }
    }
    std::vector<uint64_t> steady(double bpm, int count) { return std::vector<uint64_t>(count, interval(bpm)); }

    DispatchTestClock clock;
    DispatchQueue& mainQueue = DispatchQueue::main();
    std::shared_ptr<SXMIDITempoListener> listener;
    std::shared_ptr<RecordingTempoObserver> observer = std::make_shared<RecordingTempoObserver>();
    uint64_t time = 5'000'000'000;
};

}  // namespace

TEST_F(SXMIDITempoListenerTest, FirstMeasurementIsTheRawTempo) {
    clocks({0, 20'833'000});
    const double expected = 1000000.0 / 20833 / 24 * 60 + 0.055;
    EXPECT_DOUBLE_EQ(listener->tempo(), expected);
    EXPECT_EQ(listener->tempoString(), "120.06");
    EXPECT_EQ(observer->labels, (std::vector<std::string>{"120.06"}));
    EXPECT_EQ(listener->clockEvents().size(), 1u);  // the next clock is measured against the last
}

TEST_F(SXMIDITempoListenerTest, SteadyClockAtSeveralTempi) {
    // Tempi whose texts are not at a rounding boundary (+0.055 puts a whole tempo right on one).
    for (double bpm : {59.973, 98.521, 120.002, 174.112, 240.317}) {
        SCOPED_TRACE(bpm);
        listener = SXMIDITempoListener::make(0.98, 1);
        auto told = std::make_shared<RecordingTempoObserver>();
        listener->addObserver(told);
        // 499 measurements, more than the 385 the history holds, so all eight windows are filled.
        clocks(steady(bpm, 500));  // past the regression's start and every window
        const double expected = rawTempo(interval(bpm));
        EXPECT_NEAR(listener->tempo(), expected, 1e-6);
        EXPECT_EQ(listener->tempoString(), label(expected));
        // Told only when the two-decimal text changes: once for a steady clock.
        EXPECT_EQ(told->labels, (std::vector<std::string>{label(expected)}));
        EXPECT_EQ(listener->bpmStats().bpmStats.size(), 8u);
        ASSERT_TRUE(listener->bpmStats().lineFn);
        EXPECT_NEAR(listener->bpmStats().lineFn->slope, 0, 1e-12);  // flat at the window mean
    }
}

TEST_F(SXMIDITempoListenerTest, JitterIsSmoothedOut) {
    // ±3 % jitter on every interval, from a fixed sequence.
    uint32_t seed = 12345;
    std::vector<uint64_t> jittered;
    std::vector<double> raw;
    for (int i = 0; i < 600; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed give a value from 0 to just under 1, which becomes -0.03 to
        // just under 0.03. Unsigned arithmetic wraps by definition, so the sequence is the same on
        // each run.
        const double jitter = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 0.06;
        jittered.push_back(static_cast<uint64_t>(static_cast<double>(interval(120)) * (1 + jitter)));
        raw.push_back(rawTempo(jittered.back()));
    }
    clocks(jittered);
    auto spread = [](const std::vector<double>& values, std::size_t from) {
        double low = values[from], high = values[from];
        for (std::size_t i = from; i < values.size(); ++i) {
            low = std::min(low, values[i]);
            high = std::max(high, values[i]);
        }
        return high - low;
    };
    // Also guards the subtraction below: with fewer than 100 tempi the unsigned size would wrap
    // round.
    ASSERT_GT(observer->tempi.size(), 100u);
    // Once the regression has a history, the tempo told stays close to the true one and moves far less
    // than the raw measurements.
    const std::size_t settled = observer->tempi.size() - 100;
    EXPECT_LT(spread(observer->tempi, settled), spread(raw, raw.size() - 100) / 4);
    EXPECT_NEAR(listener->tempo(), 120.055, 0.5);
}

TEST_F(SXMIDITempoListenerTest, FollowsATempoChange) {
    // 399 measurements fill the whole history with the old tempo before the change.
    clocks(steady(100.113, 400));
    EXPECT_EQ(listener->tempoString(), label(rawTempo(interval(100.113))));
    const double target = rawTempo(interval(140.271));
    std::vector<double> after;
    for (int i = 0; i < 500; ++i) {
        clocks(steady(140.271, 1));
        after.push_back(listener->tempo());
    }
    // Within a bpm of the new tempo after two quarter notes; the regression overshoots a little on the
    // way and settles on the new tempo once the history holds only it.
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_GT(after[i], 100.0) << i;
        EXPECT_LT(after[i], target + 1.0) << i;
        // 48 clocks are two quarter notes of 24. By clock 500 the old tempo has left the 385-entry
        // history, which is why the last check can be as tight as 1e-6.
        if (i >= 48) {
            EXPECT_NEAR(after[i], target, 1.0) << i;
        }
    }
    EXPECT_EQ(listener->tempoString(), label(target));
    EXPECT_NEAR(listener->tempo(), target, 1e-6);
}

TEST_F(SXMIDITempoListenerTest, LeaderAndFollowerNotices) {
    clocks(steady(120, 10));
    EXPECT_EQ(observer->notices, (std::vector<std::string>{"leaderMode"}));  // once, at the first byte
    // 1.5 s is still inside the 1.6 s timeout; the further 0.2 s makes 1.7 s.
    clock.advance(1.5);
    mainQueue.drain();
    EXPECT_TRUE(listener->incomingClockActive());
    clock.advance(0.2);  // past 1.6 s of silence
    mainQueue.drain();
    EXPECT_EQ(observer->notices, (std::vector<std::string>{"leaderMode", "leaderEnabled"}));
    EXPECT_FALSE(listener->incomingClockActive());
    clock.advance(10);
    mainQueue.drain();
    clocks(steady(120, 3));
    EXPECT_EQ(observer->notices, (std::vector<std::string>{"leaderMode", "leaderEnabled", "leaderMode"}));
}

TEST_F(SXMIDITempoListenerTest, AnnouncesLeaderEnabledWhenMade) {
    // The capture must exist before make, because the line is logged during construction: nothing
    // is drained before the entries are read.
    OSLogCapture capture;
    auto made = SXMIDITempoListener::make(0.98, 1);
    bool logged = false;
    for (const auto& entry : capture.entries())
        logged |= entry.category == "midi" && entry.text.find(":MIDI Clock Leader Enabled (") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(made->tempoObservers().size(), 1u);  // its clock listener
}

TEST_F(SXMIDITempoListenerTest, UnmeasurableStampsStayBounded) {
    struct Case {
        const char* name;
        std::vector<uint64_t> stamps;
        std::size_t kept;
    };
    // Equal stamps have no time between them, so no tempo can be computed and the events pile up.
    // The list grows to clockEventCapacity and stays there, while three stamps remain three.
    const Case cases[] = {
        {"zero stamps", std::vector<uint64_t>(1000, 0), SXMIDITempoListener::clockEventCapacity},
        {"one stamp again and again", std::vector<uint64_t>(1000, 7'000'000), SXMIDITempoListener::clockEventCapacity},
        {"three zero stamps", {0, 0, 0}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = SXMIDITempoListener::make(0.98, 1);
        auto told = std::make_shared<RecordingTempoObserver>();
        fresh->addObserver(told);
        for (uint64_t stamp : c.stamps) fresh->receivedMIDISystemCommand({0xF8}, std::nullopt, stamp);
        mainQueue.drain();
        EXPECT_EQ(fresh->clockEvents().size(), c.kept);
        EXPECT_TRUE(told->tempi.empty());
        EXPECT_EQ(fresh->tempo(), 0);
    }
}

TEST_F(SXMIDITempoListenerTest, StartAndStopTrimTheClockTimes) {
    struct Case {
        std::vector<uint64_t> stamps;
        uint8_t command;
        std::size_t left;
    };
    // Equal stamps are used on purpose: a measurable interval would leave just one time, and the
    // trimming could not be seen.
    const Case cases[] = {
        {{0}, 0xFC, 1},           // stop keeps a single time
        {{0, 0, 0}, 0xFC, 0},     // and drops several
        {{0, 0, 0}, 0xFA, 1},     // start keeps the last
        {{}, 0xFA, 0},
    };
    for (const auto& c : cases) {
        auto fresh = SXMIDITempoListener::make(0.98, 1);
        for (uint64_t stamp : c.stamps) fresh->receivedMIDISystemCommand({0xF8}, std::nullopt, stamp);
        fresh->receivedMIDISystemCommand({c.command}, std::nullopt, 0);
        EXPECT_EQ(fresh->clockEvents().size(), c.left);
    }
    mainQueue.drain();
}

TEST_F(SXMIDITempoListenerTest, DrivesTheRealTimeAndClockListeners) {
    auto srtObserver = std::make_shared<RecordingSRTObserver>();
    listener->srtListener()->addObserver(srtObserver);
    send(0xFA, time);
    clocks(steady(120, 25));
    send(0xFC, time);
    send(0xFB, time);
    EXPECT_EQ(srtObserver->calls, (std::vector<std::string>{"start", "stop", "continue"}));
    using State = SXMIDISystemRealTimeListener::SRTState;
    EXPECT_EQ(srtObserver->states, (std::vector<State>{State::playing, State::paused, State::playing}));
    EXPECT_EQ(listener->clockListener()->quantumCounter(), 25u);
    // 24 clocks fill the first quarter note and the 25th opens the second, hence a count of 2.
    EXPECT_EQ(listener->clockListener()->fourCount(), 2);
    // Clock stopping arriving resets the clock listener's quarter-note position.
    clock.advance(1.6);
    mainQueue.drain();
    EXPECT_EQ(listener->clockListener()->quarterNoteQuantumCounter(), 0);
}

TEST_F(SXMIDITempoListenerTest, TempoKeepsItsValueWhenClockStops) {
    clocks(steady(90, 60));
    const double tempo = listener->tempo();
    send(0xFC, time);
    // Well past the 1.6 s timeout, so the stop byte and the loss of the clock have both been
    // handled. Neither may clear the tempo or the 59 measurements taken from 60 bytes.
    clock.advance(5);
    mainQueue.drain();
    EXPECT_EQ(listener->tempo(), tempo);
    EXPECT_EQ(listener->bpmStats().bpmHistory.size(), 59u);
}

TEST(BPMHistoryStatistics, WindowsAndInterpolation) {
    struct Case {
        int measurements;
        std::size_t windows;
        bool line;
    };
    // The cases sit on both sides of the thresholds: 3 and 4 for the first window, 48 and 49 for
    // the fifth and for the line, 384 and 385 for the eighth. The history holds at most 385
    // entries, so 1000 measurements give no further window.
    const Case cases[] = {{1, 0, false}, {3, 0, false}, {4, 1, false},  {7, 2, false},
                          {48, 4, false}, {49, 5, true}, {384, 7, true}, {385, 8, true}, {1000, 8, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.measurements);
        BPMHistoryStatistics stats;
        for (int i = 0; i < c.measurements; ++i) stats.record(120 + i % 3, 1000 + 10 * static_cast<uint64_t>(i));
        EXPECT_EQ(stats.bpmStats.size(), c.windows);
        EXPECT_EQ(stats.timeStats.size(), c.windows);
        EXPECT_EQ(stats.lineFn.has_value(), c.line);
        EXPECT_LE(stats.bpmHistory.size(), 385u);
        EXPECT_EQ(stats.bpmHistory.size(), stats.timeHistory.size());
        EXPECT_EQ(stats.bpmHistory.size(), stats.actualTimeHistory.size());
    }

    BPMHistoryStatistics one;
    one.record(120, 777);
    EXPECT_EQ(one.timeAt(0.8f), 777u);
    // The times run from 1000 to 200000. 0.8 of the way from 105000 to 200000 is 181000; the
    // expected value casts 0.8f to double so that it carries the same float rounding as the
    // argument.
    BPMHistoryStatistics many;
    for (uint64_t i = 0; i < 200; ++i) many.record(120, 1000 * (i + 1));
    // Between index 104 (time 105000) and the newest (200000).
    EXPECT_EQ(many.timeAt(0.8f), static_cast<uint64_t>(105000 + 95000 * static_cast<double>(0.8f)));
    EXPECT_EQ(BPMHistoryStatistics().timeAt(0.8f), 0u);

    // Times that went backwards give no negative time.
    BPMHistoryStatistics backwards;
    // From 1000 to 10, a position of 2 would land at 1000 - 2 * 990 = -980, which would wrap to a
    // huge unsigned value; the result is held at 0.
    backwards.record(120, 1000);
    backwards.record(120, 10);
    EXPECT_EQ(backwards.timeAt(2.0f), 0u);
}

TEST(BPMHistoryAveraging, KeepsTheNewestValues) {
    struct Case {
        int countLimit;
        std::vector<double> values;
        double avg;
        double std;
    };
    // A limit of n keeps n + 1 values: limit 1 on 100, 110, 120 averages 110 and 120 to 115. The
    // deviation divides by one less than the number kept, so 3, 4, 5, 6 give 5 / 3 under the root.
    // A single value gives 0.
    const Case cases[] = {
        {1, {100}, 100, 0},
        {1, {100, 110}, 105, std::sqrt(50.0)},
        {1, {100, 110, 120}, 115, std::sqrt(50.0)},
        {0, {100, 110, 120}, 120, 0},
        {-1, {100, 110}, 110, 0},  // a caller error, handled as 0
        {3, {1, 2, 3, 4, 5, 6}, 4.5, std::sqrt(5.0 / 3)},
    };
    for (const auto& c : cases) {
        BPMHistoryAveraging averaging;
        averaging.countLimit = c.countLimit;
        for (double v : c.values) averaging.record(v);
        EXPECT_DOUBLE_EQ(averaging.results.avg, c.avg);
        EXPECT_NEAR(averaging.results.std, c.std, 1e-12);
    }
}
