#include "SequencerEngineRig.h"
#include "SonorixEngineFixture.h"
#include "WaitFor.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <tuple>

namespace {

using Sent = SequencerEngineRig::Sent;

// At 120 BPM and 44.1 kHz a beat is 22050 samples.
constexpr double beatOf(double samples) { return samples / 22050.0; }

class SXSequencerEngineTest : public SonorixEngineFixture {
protected:
    void SetUp() override {
        SonorixEngineFixture::SetUp();
        rig = std::make_unique<SequencerEngineRig>();
    }
    SXSequencerEngine& unit() { return *rig->sequencer; }
    std::unique_ptr<SequencerEngineRig> rig;
};

// The cases of one pattern played from a start: what goes out in which cycle (of 512 frames) at which offset.
TEST_F(SXSequencerEngineTest, PlaysItsPatternOneCycleAhead) {
    struct Case {
        const char* name;
        std::function<void(SXSequencerEngine&)> setUp;
        int cycles;
        std::vector<Sent> expected;
    };
    const std::vector<Case> cases{
        {"the first cycle after a start sends its own events too",
         [](SXSequencerEngine& u) {
             u.addMIDIEvent(0xB0, 1, 1, 0);
             u.addMIDIEvent(0xB0, 2, 2, beatOf(700));
             u.addMIDIEvent(0xB0, 3, 3, beatOf(600));
             u.addMIDIEvent(0xB0, 4, 4, beatOf(1100));
         },
         3,
         {{0, 0xB0, 1, 1, 0}, {0, 0xB0, 3, 3, 600}, {0, 0xB0, 2, 2, 700}, {1, 0xB0, 4, 4, 76}}},  // then [1024, 1536)
        {"a pattern of notes only starts one cycle ahead",
         [](SXSequencerEngine& u) {
             u.addMIDINote(60, 100, 0, beatOf(100));
             u.addMIDINote(62, 90, beatOf(600), beatOf(1000));
         },
         4,
         {{0, 0x90, 62, 90, 88}, {2, 0x80, 62, 90, 64}}},  // the note at 0 is not played; 62 ends at 1600
        {"a beat is 22050 samples and the default pattern 88200",
         [](SXSequencerEngine& u) {
             u.addMIDIEvent(0xB0, 5, 5, 0);
             u.addMIDIEvent(0xB0, 6, 6, 1);
         },
         173,
         {{0, 0xB0, 5, 5, 0}, {42, 0xB0, 6, 6, 34}, {171, 0xB0, 5, 5, 136}}},  // [22016, ...); wrapped at 88200
        {"a note of velocity 0 sends only its note-off, when its note-on is due",
         [](SXSequencerEngine& u) { u.addMIDINote(64, 0, beatOf(1200), beatOf(200)); },
         6,
         {{1, 0x80, 64, 0, 176}}},
        {"removing at a beat removes every event there",
         [](SXSequencerEngine& u) {
             u.addMIDIEvent(0xB0, 7, 7, beatOf(100));
             u.addMIDIEvent(0xB0, 8, 8, beatOf(100));
             u.addMIDIEvent(0xB0, 9, 9, beatOf(200));
             u.removeEvent(beatOf(100));
             u.addMIDINote(65, 80, beatOf(700), 0.01);
             u.addMIDINote(66, 80, beatOf(700), 0.01);
             u.removeNote(beatOf(700));
         },
         2,
         {{0, 0xB0, 9, 9, 200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig = std::make_unique<SequencerEngineRig>();
        c.setUp(unit());
        rig->allocate();
        unit().start();
        EXPECT_EQ(rig->cycles(c.cycles), c.expected);
    }
}

TEST_F(SXSequencerEngineTest, WithoutLoopingItStopsAtThePatternEnd) {
    unit().setLoopEnabled(false);
    unit().setLength(beatOf(1100));
    unit().addMIDIEvent(0xB0, 1, 1, 0);
    unit().addMIDINote(60, 100, beatOf(1000), 1);  // would end long after the pattern
    rig->allocate();
    unit().start();
    EXPECT_EQ(rig->cycles(3), (std::vector<Sent>{{0, 0xB0, 1, 1, 0}, {0, 0x90, 60, 100, 1000}}));
    EXPECT_TRUE(unit().isPlaying());
    EXPECT_TRUE(rig->cycles(3).empty());  // the position 1536 has passed 1100
    EXPECT_FALSE(unit().isPlaying());
    EXPECT_EQ(unit().kernel().positionInSamples(), 1536);
    // Every cycle counts its frames but the one that stopped.
    EXPECT_EQ(unit().kernel().framesCounted(), 5u * 512);
}

// A pattern of one beat: its note at sample 10 sounds once a pass, also in the cycle whose window lies wholly
// past the pattern's end (start + n >= len), which must not play the note of the cycle before again.
TEST_F(SXSequencerEngineTest, AWindowPastThePatternEndPlaysNoNoteTwice) {
    unit().setLength(1);
    unit().addMIDIEvent(0xB0, 1, 1, 0.5);
    unit().addMIDINote(60, 100, beatOf(10), beatOf(5));
    rig->allocate();
    unit().start();
    std::vector<Sent> noteOns;
    for (const auto& s : rig->cycles(100))
        if (s.status == 0x90) noteOns.push_back(s);
    // Passes start at 0, 22050 and 44100; cycle 42 ([22016, 22528)) and cycle 85 ([44032, 44544)) reach them.
    EXPECT_EQ(noteOns, (std::vector<Sent>{{0, 0x90, 60, 100, 10}, {42, 0x90, 60, 100, 44}, {85, 0x90, 60, 100, 78}}));
}

TEST_F(SXSequencerEngineTest, TempoChangesKeepThePositionInBeats) {
    rig->allocate();
    unit().seekTo(1.5);
    rig->cycle();
    EXPECT_DOUBLE_EQ(unit().currentPosition(), 1.5);
    unit().setTempo(60);
    rig->cycle();
    EXPECT_DOUBLE_EQ(unit().currentPosition(), 1.5);
    EXPECT_EQ(unit().kernel().positionInSamples(), 66150);
    EXPECT_EQ(unit().tempo(), 60);
    unit().setTempo(0);  // refused
    unit().setTempo(-5);
    EXPECT_EQ(unit().tempo(), 60);

    // While nothing renders the change is taken at once.
    SequencerEngineRig idle;
    idle.sequencer->seekTo(5);  // past the 4-beat pattern
    EXPECT_DOUBLE_EQ(idle.sequencer->currentPosition(), 1);
    idle.sequencer->setTempo(240);
    EXPECT_DOUBLE_EQ(idle.sequencer->currentPosition(), 1);
    EXPECT_EQ(idle.sequencer->kernel().positionInSamples(), 11025);
}

// The position is folded into the pattern's new length, whether the unit renders or not.
TEST_F(SXSequencerEngineTest, ALengthChangeFoldsThePositionIntoTheNewLength) {
    for (const bool rendering : {false, true}) {
        SequencerEngineRig stopped;
        if (rendering) stopped.allocate();
        stopped.sequencer->seekTo(3);
        if (rendering) stopped.cycle();
        EXPECT_DOUBLE_EQ(stopped.sequencer->currentPosition(), 3) << rendering;
        stopped.sequencer->setLength(2);
        if (rendering) stopped.cycle();
        EXPECT_DOUBLE_EQ(stopped.sequencer->currentPosition(), 1) << rendering;
    }
}

// A note of one beat whose tempo halves while it sounds still ends at its beat: 44100 samples at 60 BPM.
TEST_F(SXSequencerEngineTest, ANoteKeepsItsLengthInBeatsAcrossATempoChange) {
    unit().addMIDIEvent(0xB0, 1, 1, 0);
    unit().addMIDINote(60, 100, 0, 1);
    rig->allocate();
    unit().start();
    rig->cycles(10);  // positions [0, 5632) at 120 BPM, the note's first 0.2554 beats
    unit().setTempo(60);
    std::optional<int64_t> end;
    for (int cycle = 10; cycle < 100 && !end; ++cycle)
        for (const auto& x : rig->cycle())
            if (x.status == 0x80) end = int64_t(cycle + 1) * 512 + x.offset - 5120 + 10240;  // at 60 BPM
    EXPECT_EQ(end, std::optional<int64_t>(44100));
}

TEST_F(SXSequencerEngineTest, ClearingLeavesNotesSoundingUntilTheyAreStopped) {
    unit().addMIDIEvent(0xB0, 1, 1, 0);
    unit().addMIDINote(60, 100, beatOf(100), 2);
    unit().addMIDINote(62, 100, beatOf(200), 2);
    rig->allocate();
    unit().start();
    rig->cycle();
    unit().clear();
    EXPECT_TRUE(rig->cycles(4).empty());
    unit().stopPlayingNotes();
    EXPECT_EQ(rig->cycle(), (std::vector<Sent>{{5, 0x80, 60, 100, 0}, {5, 0x80, 62, 100, 0}}));
    unit().stopPlayingNotes();
    EXPECT_TRUE(rig->cycle().empty());
}

TEST_F(SXSequencerEngineTest, ALengthOfZeroCountsAsStoppedAndSequencingOffSendsNothing) {
    unit().addMIDIEvent(0xB0, 1, 1, 0);
    unit().setLength(0);
    rig->allocate();
    unit().start();
    EXPECT_TRUE(rig->cycles(3).empty());
    EXPECT_EQ(unit().kernel().positionInSamples(), 0);
    unit().setLength(-3);
    EXPECT_EQ(unit().length(), 0);
    unit().setLength(1);
    unit().setSeqEnabled(false);
    EXPECT_TRUE(rig->cycles(3).empty());
    EXPECT_EQ(unit().kernel().positionInSamples(), 3 * 512);  // it plays on, silently
}

TEST_F(SXSequencerEngineTest, PropertiesAndTheStartPointParameter) {
    EXPECT_FALSE(unit().isSetUp());
    unit().setMaximumPlayCount(7.9);
    EXPECT_EQ(unit().maximumPlayCount(), 7);
    unit().setMaximumPlayCount(1e12);
    EXPECT_EQ(unit().maximumPlayCount(), 2147483647);
    unit().setShouldBypassEffect(false);
    EXPECT_TRUE(unit().isPlaying());
    unit().setShouldBypassEffect(true);
    EXPECT_FALSE(unit().isPlaying());
    auto parameter = unit().parameterTree()->parameterWithAddress(0);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->identifier(), "startPoint");
    EXPECT_EQ(parameter->value(), 0);
    parameter->setValue(0.75f);
    EXPECT_EQ(parameter->value(), 0.75f);
    rig->allocate();
    EXPECT_TRUE(unit().isSetUp());
}

// Wherever playback starts (a start, seek or resume near the pattern's end included), every event and note of a
// one-beat pattern plays once a pass at its place, and a note ends at its end, also when that falls in the window
// of its start.
TEST_F(SXSequencerEngineTest, EveryEventAndNotePlaysOncePerPassOnTimeWhateverTheStart) {
    // The kernel's own conversion at 120 BPM and 44.1 kHz, so that no rounding of the test's own differs from it.
    const auto samples = [](double beats) { return int64_t(int32_t(beats / 120.0 * 60.0 * double(44100.0f))); };
    const int64_t len = samples(1);
    struct Placed {
        uint8_t status, data1;
        double beat;
        double duration = -1;  // a note's; -1 for an event
    };
    const std::vector<Placed> pattern{
        {0xB0, 1, 0}, {0xB0, 2, 0.3}, {0x90, 60, 0.1, 0.003}, {0x90, 62, 0.6, 0.2}, {0x90, 64, 0.005, 0.01}};
    constexpr int64_t n = SequencerEngineRig::kFrames;
    constexpr int kCycles = 110;  // two and a half passes
    for (double seek : {0.0, 0.5, 0.97, 0.9768, 0.99, 0.999}) {
        SCOPED_TRACE(seek);
        rig = std::make_unique<SequencerEngineRig>();
        unit().setLength(1);
        for (const Placed& p : pattern) {
            if (p.duration < 0)
                unit().addMIDIEvent(p.status, p.data1, 1, p.beat);
            else
                unit().addMIDINote(p.data1, 100, p.beat, p.duration);
        }
        rig->allocate();
        unit().seekTo(seek);
        unit().start();
        const auto sent = rig->cycles(kCycles);
        const int64_t from = samples(seek), until = from + (kCycles + 1) * n;
        // Where each send lands, counted from the pattern's start before `from`: its window's start (the cycle's
        // position, plus one cycle after the first) plus its offset.
        std::map<std::pair<int, int>, std::vector<int64_t>> places;
        for (const auto& x : sent)
            places[{x.status, x.data1}].push_back(from + (x.cycle == 0 ? 0 : int64_t(x.cycle + 1) * n) + x.offset);
        for (const Placed& p : pattern) {
            SCOPED_TRACE(int(p.data1));
            std::vector<int64_t> on, off;
            for (int64_t pass = 0; pass * len < until; ++pass) {
                const int64_t at = pass * len + samples(p.beat);
                if (at < from || at >= until) continue;
                on.push_back(at);
                const int64_t end = pass * len + samples(p.beat + p.duration);
                if (p.duration >= 0 && end < until) off.push_back(end);
            }
            EXPECT_EQ((places[{p.status, p.data1}]), on);
            if (p.duration >= 0) {
                EXPECT_EQ((places[{0x80, p.data1}]), off);
            }
        }
    }
}

// Notes as long as the pattern, twice as long, and ending exactly at its end, over four passes of a one-beat
// pattern: each note-off lies its duration after its note-on (however many loop points between), and where a
// note-off and a note-on fall on the same sample the note-off goes first, so the note sounds through.
TEST_F(SXSequencerEngineTest, NotesAsLongAsThePatternOrLongerSoundThroughEveryPass) {
    const auto samples = [](double beats) { return int64_t(int32_t(beats / 120.0 * 60.0 * double(44100.0f))); };
    const int64_t len = samples(1);
    struct Note {
        uint8_t number;
        double beat, duration;
    };
    const std::vector<Note> notes{{60, 0, 1}, {62, 0, 2}, {64, 0.5, 0.5}};
    unit().setLength(1);
    unit().addMIDIEvent(0xB0, 1, 1, 0.25);  // so that the first cycle plays from beat 0
    for (const Note& note : notes) unit().addMIDINote(note.number, 100, note.beat, note.duration);
    rig->allocate();
    unit().start();
    constexpr int64_t n = SequencerEngineRig::kFrames;
    constexpr int kCycles = 4 * 22050 / 512 + 2;
    const int64_t until = (kCycles + 1) * n;

    struct Placed {
        int64_t place;
        uint8_t status, note;
        bool operator==(const Placed&) const = default;
        bool operator<(const Placed& o) const {
            return std::tie(place, status, note) < std::tie(o.place, o.status, o.note);
        }
    };
    std::vector<Placed> sent;  // in the order sent
    for (const auto& x : rig->cycles(kCycles))
        if (x.status != 0xB0)
            sent.push_back({(x.cycle == 0 ? 0 : int64_t(x.cycle + 1) * n) + x.offset, x.status, x.data1});
    std::stable_sort(sent.begin(), sent.end(), [](const Placed& a, const Placed& b) { return a.place < b.place; });
    for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
        const bool onBeforeOff = sent[i].place == sent[i + 1].place && sent[i].status == 0x90 &&
                                 sent[i + 1].status == 0x80 && sent[i].note == sent[i + 1].note;
        EXPECT_FALSE(onBeforeOff) << "note " << int(sent[i].note) << " at " << sent[i].place;
    }

    std::vector<Placed> expected;
    for (const Note& note : notes)
        for (int64_t pass = 0; pass * len < until; ++pass) {
            const int64_t on = pass * len + samples(note.beat), off = pass * len + samples(note.beat + note.duration);
            if (on < until) expected.push_back({on, 0x90, note.number});
            if (off < until) expected.push_back({off, 0x80, note.number});
        }
    std::sort(expected.begin(), expected.end());
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, expected);
}

// A control thread edits the pattern every few cycles while a render thread plays four passes: the four
// events that stay in the pattern go out exactly once a pass, at their places.
TEST_F(SXSequencerEngineTest, PatternEditsOnAnotherThreadWhilePlayingLoseAndDoubleNothing) {
    for (int beat = 0; beat < 4; ++beat) unit().addMIDIEvent(0xB0, 100, uint8_t(beat), beat);
    rig->allocate();
    unit().start();
    constexpr int kCycles = 4 * 88200 / 512;
    std::atomic<int> rendered{0}, edited{0};
    std::vector<Sent> sent;
    std::thread render([&] {
        for (int i = 0; i < kCycles; ++i) {
            // Keeps the two in step.
            if (!spinUntil([&] { return edited.load(std::memory_order_acquire) >= i / 2; })) {
                ADD_FAILURE() << "the editing thread fell behind at cycle " << i;
                rendered.store(kCycles, std::memory_order_release);
                return;
            }
            auto cycle = rig->cycle();
            sent.insert(sent.end(), cycle.begin(), cycle.end());
            rendered.store(i + 1, std::memory_order_release);
        }
    });
    // Edits at beats between the events that stay: each added event or note is removed by the next edit.
    auto editBeat = [](int edit) { return 0.3 + (edit % 13) * 0.25; };
    for (int edits = 0; rendered.load(std::memory_order_acquire) < kCycles; edited.store(++edits)) {
        if (edits % 2 == 0) {
            unit().addMIDIEvent(0xB1, 1, uint8_t(edits % 128), editBeat(edits));
            unit().addMIDINote(uint8_t(40 + edits % 20), 100, editBeat(edits), 0.1);
        } else {
            unit().removeEvent(editBeat(edits - 1));
            unit().removeNote(editBeat(edits - 1));
        }
    }
    render.join();

    // Each send's place in the stream: its window's start (the cycle's position plus one cycle, or the
    // position itself in the first cycle) plus its offset.
    std::map<int, std::vector<int64_t>> places;
    for (const auto& s : sent)
        if (s.status == 0xB0 && s.data1 == 100)
            places[s.data2].push_back((s.cycle == 0 ? 0 : int64_t(s.cycle + 1) * 512) + s.offset);
    const int64_t reached = int64_t(kCycles + 1) * 512;

    for (int beat = 0; beat < 4; ++beat) {
        std::vector<int64_t> expected;
        for (int64_t place = beat * 22050; place < reached; place += 88200) expected.push_back(place);
        EXPECT_EQ(places[beat], expected) << "event at beat " << beat;
    }
}

}  // namespace
