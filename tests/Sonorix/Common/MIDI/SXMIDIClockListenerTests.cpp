#include "OSLog.h"
#include "SXMIDIClockListener.h"
#include "SXMIDISystemRealTimeListener.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Records every notice but the per-clock quantum as a word; quanta are kept apart.
class RecordingBeatObserver : public SXMIDIBeatObserver {
public:
    void preparePlay(bool isContinue) override { notices.push_back(isContinue ? "prepare:cont" : "prepare:start"); }
    void startFirstBeat(bool isContinue) override { notices.push_back(isContinue ? "first:cont" : "first:start"); }
    void stopSRT() override { notices.push_back("stop"); }
    void receivedBeatEvent(uint64_t beat) override { notices.push_back("b" + std::to_string(beat)); }
    void receivedQuarterNoteBeat(uint8_t quarterNote) override { notices.push_back("Q" + std::to_string(quarterNote)); }
    void receivedQuantum(uint64_t time, uint8_t quarterNote, uint64_t beat, uint64_t quantum) override {
        quanta.push_back({time, quarterNote, beat, quantum});
    }

    struct Quantum {
        uint64_t time;
        uint8_t quarterNote;
        uint64_t beat;
        uint64_t quantum;
        bool operator==(const Quantum&) const = default;
    };
    std::vector<std::string> notices;
    std::vector<Quantum> quanta;
};

struct Rig {
    std::shared_ptr<SXMIDISystemRealTimeListener> srt = SXMIDISystemRealTimeListener::make();
    std::shared_ptr<SXMIDIClockListener> clock = SXMIDIClockListener::make(srt, 24, nullptr);
    std::shared_ptr<RecordingBeatObserver> observer = std::make_shared<RecordingBeatObserver>();
    uint64_t time = 1000;

    Rig() { clock->addObserver(observer); }

    // "start", "stop", "cont", "leader", or "cN" for N clock bytes.
    void run(const std::string& script) {
        std::istringstream steps(script);
        std::string step;
        while (steps >> step) {
            if (step == "start") srt->receivedMIDISystemCommand({0xFA}, 0);
            else if (step == "stop") srt->receivedMIDISystemCommand({0xFC}, 0);
            else if (step == "cont") srt->receivedMIDISystemCommand({0xFB}, 0);
            else if (step == "leader") clock->midiClockLeaderEnabled();
            else
                for (int i = std::stoi(step.substr(1)); i > 0; --i) clock->midiClockBeat(time += 20833333);
        }
    }
    std::string notices() const {
        std::string text;
        for (const auto& notice : observer->notices) text += (text.empty() ? "" : " ") + notice;
        return text;
    }
};

}  // namespace

TEST(SXMIDIClockListener, CountsQuarterNotesBarsAndSixteenths) {
    struct Case {
        const char* script;
        const char* notices;
    };
    const Case cases[] = {
        {"start c24", "prepare:start first:start Q1 b0 b1 b2 b3"},
        {"start c25", "prepare:start first:start Q1 b0 b1 b2 b3 Q2 b4"},
        // The fifth quarter note is numbered 1 again.
        {"start c97", "prepare:start first:start Q1 b0 b1 b2 b3 Q2 b4 b5 b6 b7 Q3 b8 b9 b10 b11 Q4 b12 b13 b14 b15 "
                      "Q1 b16"},
        // Stopped: clock only counts quanta.
        {"c30", ""},
        // A start three bytes into a sixteenth keeps that phase; the quarter note starts at once.
        {"start c3 stop start c4", "prepare:start first:start Q1 b0 stop prepare:start first:start Q1 b1"},
        // Continue after stop carries the positions on and announces the first beat at the next quarter note.
        {"start c30 stop c5 cont c18 c1",
         "prepare:start first:start Q1 b0 b1 b2 b3 Q2 b4 stop prepare:cont b5 b6 b7 first:cont Q3 b8"},
        // Start and continue pending together: one first beat, as a continue.
        {"start cont c1", "prepare:start prepare:cont first:cont Q1 b0"},
        // Clock stopping arriving mid quarter note: the next byte begins a new one.
        {"start c5 leader c1", "prepare:start first:start Q1 b0 Q2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Rig rig;
        rig.run(c.script);
        EXPECT_EQ(rig.notices(), c.notices);
    }
}

TEST(SXMIDIClockListener, ReportsEveryClockAsAQuantum) {
    Rig rig;
    rig.run("c2 start c25 stop c1");
    const auto& q = rig.observer->quanta;
    ASSERT_EQ(q.size(), 28u);
    using Quantum = RecordingBeatObserver::Quantum;
    EXPECT_EQ(q[0], (Quantum{1000 + 20833333, 0, 0, 1}));  // stopped: frozen positions
    EXPECT_EQ(q[2].quarterNote, 1);
    EXPECT_EQ(q[2].beat, 0u);
    EXPECT_EQ(q[26].quarterNote, 2);  // the 25th byte after the start, told before its sixteenth begins
    EXPECT_EQ(q[26].beat, 3u);
    EXPECT_EQ(q[27].quarterNote, 2);  // paused: frozen again
    EXPECT_EQ(q[27].beat, 4u);
    EXPECT_EQ(q[27].quantum, 28u);
    EXPECT_EQ(rig.clock->quantumCounter(), 28u);
    EXPECT_EQ(rig.clock->quarterNoteQuantumCounter(), 1);
    EXPECT_EQ(rig.clock->fourCount(), 2);
}

TEST(SXMIDIClockListener, LogsObserversAndBeats) {
    OSLogCapture capture;
    auto srt = SXMIDISystemRealTimeListener::make();
    auto clock = SXMIDIClockListener::make(srt, 24, nullptr);
    auto a = std::make_shared<RecordingBeatObserver>();
    auto b = std::make_shared<RecordingBeatObserver>();
    clock->addObserver(a);
    clock->addObserver(b);
    clock->removeObserver(*a);
    srt->receivedMIDISystemCommand({0xFA}, 0);
    for (int i = 0; i < 49; ++i) clock->midiClockBeat(1 + static_cast<uint64_t>(i));

    std::vector<std::string> texts;
    for (const auto& entry : capture.entries())
        if (entry.category == "midi") texts.push_back(entry.text);
    auto logged = [&](const std::string& message) {
        for (const auto& text : texts)
            if (text.find(":" + message + " (") != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(logged("[SXMIDIClockListener:addObserver] (1 observers)"));
    EXPECT_TRUE(logged("[SXMIDIClockListener:addObserver] (2 observers)"));
    EXPECT_TRUE(logged("[SXMIDIClockListener:removeObserver] (1 observers)"));
    EXPECT_TRUE(logged("Beat: [Start]"));
    EXPECT_TRUE(logged("  1"));      // quarter note 1 of the bar
    EXPECT_TRUE(logged("   2"));     // quarter note 2
    EXPECT_TRUE(logged("       1"));  // sixteenth 0
    EXPECT_TRUE(logged("       8"));  // sixteenth 7
    EXPECT_EQ(b->notices.front(), "prepare:start");
    EXPECT_TRUE(a->notices.empty());
}

TEST(SXMIDIClockListener, LeavesItsRealTimeListenerWhenGone) {
    auto srt = SXMIDISystemRealTimeListener::make();
    auto clock = SXMIDIClockListener::make(srt, 24, nullptr);
    ASSERT_EQ(srt->observers().size(), 1u);
    clock.reset();
    EXPECT_TRUE(srt->observers().empty());
    srt->receivedMIDISystemCommand({0xFA}, 0);  // nobody left to tell
}
