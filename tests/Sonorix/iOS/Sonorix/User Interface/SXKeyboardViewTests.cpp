/*
 * Checks the on-screen keyboard at three levels: the mapping from a point to a note, the drawn
 * keys, and the delegate events that touches produce. The geometry and drawing tests use a bare
 * view, while the touch tests place one in the fixture's window and compare the recorded events in
 * order. Keys lit from code and keys held by touches share one set of sounding keys but are
 * released by different rules, so both are covered.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RenderProbe.h"
#include "SXKeyboardView.h"
#include "SonorixUIFixture.h"

using namespace SonorixUI;

namespace {

// Writes what it hears as "on 72", "off 72".
class RecordingDelegate : public SXKeyboardDelegate {
public:
    void noteOn(uint8_t note) override { events.push_back("on " + std::to_string(note)); }
    void noteOff(uint8_t note) override { events.push_back("off " + std::to_string(note)); }

    // Every note that went on went off again, in order.
    ::testing::AssertionResult balanced() const {
        // Keeps a count for each note: on adds 1, off takes 1 away, and only 0 or 1 is allowed. A
        // second on without an off reaches 2 and an off without an on reaches −1, and both fail at
        // once.
        std::map<std::string, int> sounding;
        for (const auto& e : events) {
            const bool on = e.rfind("on ", 0) == 0;
            const std::string note = e.substr(on ? 3 : 4);
            sounding[note] += on ? 1 : -1;
            if (sounding[note] < 0 || sounding[note] > 1) return ::testing::AssertionFailure() << "unpaired " << e;
        }
        for (const auto& [note, n] : sounding)
            if (n != 0) return ::testing::AssertionFailure() << "note " << note << " still on";
        return ::testing::AssertionSuccess();
    }
    std::vector<std::string> events;
};

// Octave 4 starts at note 72. Each of the two octaves is 476 wide, so a white key takes 476 / 7 =
// 68 points, the first from x 1, and the closing key begins at 1 + 2 × 476 = 953.
std::shared_ptr<SXKeyboardView> partKeyboard(bool polyphonic = false) {
    return std::make_shared<SXKeyboardView>(1024, 84, 4, 2, polyphonic);
}

// White-key points (y 70) of the notes the scripts use.
constexpr CGFloat x72 = 30, x74 = 100, x76 = 170;

}  // namespace

TEST(SXKeyboardView, MapsPointsToNotes) {
    auto keyboard = partKeyboard();
    EXPECT_EQ(keyboard->oneOctaveSize(), (CGSize{476, 84}));
    struct Case {
        CGPoint point;
        std::optional<int> note;
    };
    // At y 70 only white keys count: x 100 is (100 − 1) / 68 = 1.46 keys in, so it is the second
    // one, 74. At y 20 the black keys come in, and x 60 gives 73 although white key 72 lies below
    // it. Past 953 the closing key gives 96, or 97 higher up. Points outside the view give no
    // note.
    const Case cases[] = {
        {{100, 70}, 74}, {{100, 20}, 74},  {{60, 20}, 73},         {{1000, 70}, 96},
        {{1020, 20}, 97}, {{0.5, 70}, 72}, {{1024.5, 70}, std::nullopt}, {{10, -1}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto note = keyboard->noteFromTouchLocation(c.point);
        EXPECT_EQ(note ? std::optional<int>(*note) : std::nullopt, c.note) << c.point.x << "," << c.point.y;
    }
    EXPECT_EQ(keyboard->intrinsicContentSize(), (CGSize{1024, 84}));
    EXPECT_EQ(SXKeyboardView(100, 84, 4, 5, false).intrinsicContentSize(), (CGSize{1024, 84}));

    // Before its first draw a keyboard made from a frame has no octave size and gives no note.
    SXKeyboardView framed(CGRect(0, 0, 1024, 84));
    EXPECT_FALSE(framed.noteFromTouchLocation({100, 70}));
    EXPECT_TRUE(framed.isMultipleTouchEnabled());
    // Keys that would lie outside one byte give no note.
    EXPECT_FALSE(SXKeyboardView(1024, 84, 30, 2, false).noteFromTouchLocation({100, 70}));
    // With octave 4 starting at 72, octave −3 starts 84 lower at −12, and octave 30 starts at 72 +
    // 26 × 12 = 384, above 255.
    EXPECT_FALSE(SXKeyboardView(1024, 84, -3, 2, false).noteFromTouchLocation({100, 70}));
}

TEST(SXKeyboardView, ThePointJustLeftOfAnOctaveEdgeIsTheOctavesLastKey) {
    // 122 points, two octaves: 57-point octaves, where dividing the last sliver of an octave by the key width
    // rounds up to the column count.
    SXKeyboardView keyboard(122, 84, 4, 2, false);
    // The second octave starts at 1 + 57 = 58, and this is the largest double below it. It must
    // still give 83, the first octave's last key, in both the white and the black row.
    const CGFloat edge = std::nextafter(58.0, 0.0);
    EXPECT_EQ(keyboard.noteFromTouchLocation({edge, 70}), std::optional<uint8_t>(83));
    EXPECT_EQ(keyboard.noteFromTouchLocation({edge, 20}), std::optional<uint8_t>(83));
    EXPECT_EQ(keyboard.noteFromTouchLocation({58, 70}), std::optional<uint8_t>(84));
}

TEST(SXKeyboardView, DrawsKeysGapsTheClosingKeyAndLitKeys) {
    auto keyboard = partKeyboard();
    keyboard->programmaticNoteOn(74);
    keyboard->programmaticNoteOn(73);
    const auto image = RenderProbe::render(*keyboard);
    auto at = [&](int x, int y) { return RenderProbe::pixel(*image, x, y); };
    const CGColor white{1, 1, 1, 1}, black{0, 0, 0, 1}, red{1, 0, 0, 1};
    EXPECT_TRUE(RenderProbe::near(at(30, 70), white));    // white key 0 spans x 1 … 68
    EXPECT_TRUE(RenderProbe::near(at(68, 70), black));    // the gap before key 1
    EXPECT_TRUE(RenderProbe::near(at(100, 70), red));     // 74 lit
    EXPECT_TRUE(RenderProbe::near(at(60, 20), red));      // 73, a black key, lit
    EXPECT_TRUE(RenderProbe::near(at(130, 20), black));   // 75 dark
    EXPECT_TRUE(RenderProbe::near(at(30, 20), white));    // no black key over C's left columns
    EXPECT_TRUE(RenderProbe::near(at(952, 70), black));   // before the closing key
    EXPECT_TRUE(RenderProbe::near(at(1000, 70), white));  // the closing key, clipped at 1024
    EXPECT_TRUE(RenderProbe::near(at(1023, 83), black));  // its frame's last row

    // No octave to divide by still draws and maps without failing.
    SXKeyboardView none(400, 84, 4, 0, false);
    RenderProbe::render(none);
    // Only the presence of a note is checked; which note it is stays open.
    EXPECT_TRUE(none.noteFromTouchLocation({100, 70}).has_value());
}

class SXKeyboardViewTouches : public SonorixUIFixture {
protected:
    // Keyboards made in one test share the delegate, so its events are cleared between them.
    std::shared_ptr<SXKeyboardView> keyboard(bool polyphonic) {
        auto k = place(partKeyboard(polyphonic));
        k->setDelegate(delegate);
        return k;
    }
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(SXKeyboardViewTouches, TouchScriptsReachTheDelegate) {
    enum class Kind { down, move, up, cancel, liftAll };
    struct Step {
        Kind kind;
        int finger;
        CGFloat x = 0;
    };
    struct Script {
        const char* name;
        bool polyphonic;
        std::vector<Step> steps;
        std::vector<std::string> events;
    };
    // When the newer of two monophonic fingers lifts, the key still held sounds again, but a
    // cancel or a joint lift brings nothing back. Slides differ by mode: monophonic sends off
    // before on, polyphonic on before off. Moving from x 100 to 110 stays on key 74 and sends
    // nothing, and a key under two fingers sounds until the last one leaves.
    const Script scripts[] = {
        {"monophonic", false,
         {{Kind::down, 0, x72}, {Kind::down, 1, x76}, {Kind::up, 1}, {Kind::up, 0}},
         {"on 72", "off 72", "on 76", "off 76", "on 72", "off 72"}},
        {"polyphonic", true,
         {{Kind::down, 0, x72}, {Kind::down, 1, x76}, {Kind::up, 1}, {Kind::up, 0}},
         {"on 72", "on 76", "off 76", "off 72"}},
        {"two fingers on one key", false,
         {{Kind::down, 0, x72}, {Kind::down, 1, x72 + 10}, {Kind::up, 1}, {Kind::up, 0}},
         {"on 72", "off 72"}},
        {"monophonic slide", false,
         {{Kind::down, 0, x72}, {Kind::move, 0, x74}, {Kind::move, 0, x74 + 10}, {Kind::up, 0}},
         {"on 72", "off 72", "on 74", "off 74"}},
        {"polyphonic slide", true,
         {{Kind::down, 0, x72}, {Kind::move, 0, x74}, {Kind::move, 0, x74 + 10}, {Kind::up, 0}},
         {"on 72", "on 74", "off 72", "off 74"}},
        // A cancelled touch holds its key no longer.
        {"polyphonic cancel", true,
         {{Kind::down, 0, x72}, {Kind::down, 1, x76}, {Kind::cancel, 0}, {Kind::up, 1}},
         {"on 72", "on 76", "off 72", "off 76"}},
        {"monophonic cancel", false,
         {{Kind::down, 0, x72}, {Kind::down, 1, x76}, {Kind::cancel, 1}, {Kind::up, 0}},
         {"on 72", "off 72", "on 76", "off 76"}},
        // Two fingers lifting at once bring back neither of their keys.
        {"monophonic lift together", false,
         {{Kind::down, 0, x72}, {Kind::down, 1, x76}, {Kind::liftAll, 0}},
         {"on 72", "off 72", "on 76", "off 76"}},
        {"lift together on one key", true,
         {{Kind::down, 0, x72}, {Kind::down, 1, x72 + 10}, {Kind::liftAll, 0}},
         {"on 72", "off 72"}},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        delegate->events.clear();
        auto k = keyboard(script.polyphonic);
        std::map<int, std::shared_ptr<UITouch>> fingers;
        for (const Step& s : script.steps) {
            switch (s.kind) {
                case Kind::down: fingers[s.finger] = window->touchDown({s.x, 70}); break;
                case Kind::move: window->touchMove(fingers[s.finger], {s.x, 70}); break;
                // Lifts at the finger's current place, so that the lift is not also a slide to
                // another key.
                case Kind::up: window->touchUp(fingers[s.finger], fingers[s.finger]->location(nullptr)); break;
                case Kind::cancel: window->cancelTouches({fingers[s.finger]}); break;
                // Ends all the touches in one call. Separate calls would let the first lift act
                // while the other finger is still down, which in monophonic mode can sound that
                // finger's key again.
                case Kind::liftAll: {
                    std::vector<UIWindow::TouchPoint> all;
                    for (auto& [finger, touch] : fingers) all.emplace_back(touch, touch->location(nullptr));
                    window->endTouches(all);
                    break;
                }
            }
        }
        EXPECT_EQ(delegate->events, script.events);
        EXPECT_TRUE(delegate->balanced());
        EXPECT_TRUE(k->onKeys().empty());
        k->removeFromSuperview();
    }
}

TEST_F(SXKeyboardViewTouches, KeysLitFromCodeAndModeChanges) {
    auto poly = keyboard(true);
    // 60 is below 72, where this keyboard starts, so the tap cannot land on it. Lighting it sends
    // the delegate nothing.
    poly->programmaticNoteOn(60);
    window->tap({x72, 70});
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"on 72", "off 72"}));
    EXPECT_EQ(poly->onKeys(), std::set<uint8_t>{60});  // touches never release a key lit from code
    poly->removeFromSuperview();

    delegate->events.clear();
    auto mono = keyboard(false);
    mono->programmaticNoteOn(60);
    window->tap({x72, 70});
    // The tap silences 60 although no on was sent for it, so balanced() would fail on this list.
    // The note stays in programmaticOnKeys() until code turns it off.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"off 60", "on 72", "off 72"}));
    EXPECT_TRUE(mono->onKeys().empty());
    EXPECT_EQ(mono->programmaticOnKeys(), std::set<uint8_t>{60});
    mono->programmaticNoteOff(60);
    EXPECT_TRUE(mono->programmaticOnKeys().empty());
    mono->removeFromSuperview();

    // Setting the mode, even to the one it has, stops what sounds.
    delegate->events.clear();
    auto k = keyboard(true);
    auto a = window->touchDown({x72, 70});
    auto b = window->touchDown({x76, 70});
    k->setPolyphonicMode(true);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"on 72", "on 76", "off 72", "off 76"}));
    EXPECT_TRUE(k->onKeys().empty());
    delegate->events.clear();
    // The mode change already sent the offs for these keys; fingers that lift afterwards must not
    // send them again.
    window->endTouches({{a, {x72, 70}}, {b, {x76, 70}}});
    EXPECT_TRUE(delegate->events.empty());
}
