// Fingers on the keyboard in the window, and what its delegate hears: one table of touch scripts per mode
// (monophonic, polyphonic, hold), each step with the note-ons and note-offs it must cause and nothing else.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../ControlScene.h"
#include "RecordingKeyboardDelegate.h"
#include "SynthKeyboard.h"

namespace {

// Points on the standard keyboard (1024 x 84, octaves 3 and 4): white keys low in their column, black keys in the
// black-key zone.
CGPoint key(int note) {
    // Notes start at 60: a lower one would give a negative remainder and index before the tables.
    // 84 also works, as index 0 of a third octave: 1 + 952 + 34 = 987, inside the closing key. For
    // 64 the result is x = 1 + 2.5 * 68 = 171; for 61 it is x = 1 + 4 * 17 = 69.
    const int octave = (note - 60) / 12, pitchClass = (note - 60) % 12;
    const CGFloat left = 1 + 476 * octave;
    // -1 marks a black key and sends the note on to blackColumn. The zeros in blackColumn stand
    // under white keys and are not read, because the white branch returns first.
    static const int whiteIndex[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
    static const int blackColumn[12] = {0, 3, 0, 7, 0, 0, 15, 0, 19, 0, 23, 0};
    if (whiteIndex[pitchClass] >= 0) return {left + (whiteIndex[pitchClass] + 0.5) * 68, 70};
    return {left + (blackColumn[pitchClass] + 1) * 17, 20};
}

// One action and the exact text the delegate must have logged by its end. Entries are joined by "
// | " in the order they arrived, so a swapped on and off fails the step; an empty string demands
// silence.
struct Step {
    enum Kind { down, move, up, cancel, midiOn, midiOff, holdOff } kind;
    std::vector<int> fingers;  // down and move: one finger; cancel: every finger cancelled in one event
    int note = 0;
    std::string heard;
};
Step press(int finger, int note, std::string heard) { return {Step::down, {finger}, note, std::move(heard)}; }
Step slide(int finger, int note, std::string heard) { return {Step::move, {finger}, note, std::move(heard)}; }
Step lift(int finger, std::string heard) { return {Step::up, {finger}, 0, std::move(heard)}; }
Step cancelled(std::vector<int> fingers, std::string heard) {
    return {Step::cancel, std::move(fingers), 0, std::move(heard)};
}
// The main screen showing a MIDI note (sendToDelegate false), and its hold button turning off.
Step midiOn(int note, std::string heard) { return {Step::midiOn, {}, note, std::move(heard)}; }
Step midiOff(int note, std::string heard) { return {Step::midiOff, {}, note, std::move(heard)}; }
Step holdOff(std::string heard) { return {Step::holdOff, {}, 0, std::move(heard)}; }

// The name labels failures. With no steps, run() only sets the modes and leaves the keyboard
// silent and the log empty.
struct Script {
    const char* name;
    std::vector<Step> steps;
};

class SynthKeyboardTouches : public ControlScene {
protected:
    void SetUp() override {
        ControlScene::SetUp();
        keyboard = place(std::make_shared<SynthKeyboard>(CGRect(0, 0, 1024, 84)));
        keyboard->setDelegate(delegate);
    }

    // Plays one script on the fixture's keyboard, which the scripts of a test share, so each run
    // has to leave it silent for the next. The log is drained after the mode setters, so step 0
    // answers only for its own events.
    void run(const Script& script, bool polyphonic, bool hold) {
        SCOPED_TRACE(script.name);
        keyboard->setPolyphonicMode(polyphonic);
        keyboard->setHoldMode(hold);
        delegate->take();
        for (size_t i = 0; i < script.steps.size(); ++i) {
            const Step& s = script.steps[i];
            switch (s.kind) {
                case Step::down: ControlScene::down(*keyboard, s.fingers[0], key(s.note)); break;
                case Step::move: ControlScene::move(*keyboard, s.fingers[0], key(s.note)); break;
                case Step::up: ControlScene::up(s.fingers[0]); break;
                case Step::cancel: ControlScene::cancel(s.fingers); break;
                // The false keeps the shown note itself out of the log. A key it displaces in
                // monophonic mode is still reported, as "off 60" when 67 is shown.
                case Step::midiOn: keyboard->pressAdded(uint8_t(s.note), 127, false); break;
                case Step::midiOff: keyboard->pressRemoved(uint8_t(s.note), nullptr, false); break;
                case Step::holdOff:
                    // Hold ends before the notes are cleared, and whatever the two calls report is
                    // compared together as one step.
                    keyboard->setHoldMode(false);
                    keyboard->allNotesOff();
                    break;
            }
            // A non-fatal check, so a wrong step still lets the script reach the clean-up below,
            // and the next script starts from silence.
            EXPECT_EQ(delegate->take(), s.heard) << "step " << i;
        }
        // Whatever the script, lifting every finger and leaving hold silences the keyboard.
        for (auto it = fingers.begin(); it != fingers.end();) ControlScene::up((it++)->first);
        // Latched keys outlive their fingers, so lifting alone would leave them in onKeys().
        keyboard->setHoldMode(false);
        keyboard->allNotesOff();
        EXPECT_TRUE(keyboard->onKeys().empty());
        // Drops the note-offs of the clean-up. A test that reads the log directly after run()
        // relies on finding it empty.
        delegate->take();
    }

    std::shared_ptr<RecordingKeyboardDelegate> delegate = std::make_shared<RecordingKeyboardDelegate>();
    std::shared_ptr<SynthKeyboard> keyboard;
};

// One key sounds at a time, and the old key's off comes before the new key's on. Lifting the
// sounding finger returns to a key still held, but cancelling it does not: after cancelled({2})
// finger 1 is still on 60, yet nothing sounds and its lift is silent.
TEST_F(SynthKeyboardTouches, Monophonic) {
    const Script scripts[] = {
        {"two fingers on one key", {press(1, 60, "on 60 v127"), press(2, 60, ""), lift(1, ""), lift(2, "off 60")}},
        {"A, then B, then B lifted brings A back",
         {press(1, 60, "on 60 v127"), press(2, 64, "off 60 | on 64 v127"), lift(2, "off 64 | on 60 v127"),
          lift(1, "off 60")}},
        {"sliding across keys", {press(1, 60, "on 60 v127"), slide(1, 61, "off 60 | on 61 v127"),
                                 slide(1, 62, "off 61 | on 62 v127"), lift(1, "off 62")}},
        {"a MIDI note shown releases the sounding key",
         {press(1, 60, "on 60 v127"), midiOn(67, "off 60"), midiOff(67, ""), lift(1, "")}},
        {"a cancel while two fingers are down",
         {press(1, 60, "on 60 v127"), press(2, 64, "off 60 | on 64 v127"), cancelled({1, 2}, "off 64")}},
        {"a cancel of one finger brings no key back", {press(1, 60, "on 60 v127"), press(2, 64, "off 60 | on 64 v127"),
                                                       cancelled({2}, "off 64"), lift(1, "")}},
    };
    for (const auto& script : scripts) run(script, false, false);
}

// Keys sound independently. Unlike in monophonic mode, a slide reports the new key's on before the
// old key's off. A key with two fingers on it gives one on, and its off waits for the last finger
// to leave, whichever that is.
TEST_F(SynthKeyboardTouches, Polyphonic) {
    const Script scripts[] = {
        {"two fingers on one key", {press(1, 60, "on 60 v127"), press(2, 60, ""), lift(2, ""), lift(1, "off 60")}},
        {"A, then B, then B lifted", {press(1, 60, "on 60 v127"), press(2, 64, "on 64 v127"), lift(2, "off 64"),
                                      lift(1, "off 60")}},
        {"sliding across keys", {press(1, 60, "on 60 v127"), slide(1, 61, "on 61 v127 | off 60"),
                                 slide(1, 62, "on 62 v127 | off 61"), lift(1, "off 62")}},
        {"a MIDI note shown is not played and releases nothing",
         {press(1, 60, "on 60 v127"), midiOn(67, ""), midiOff(67, ""), lift(1, "off 60")}},
        {"a cancel while two keys sound", {press(1, 60, "on 60 v127"), press(2, 64, "on 64 v127"),
                                           cancelled({1, 2}, "off 60 | off 64")}},
        {"a cancel of one finger", {press(1, 60, "on 60 v127"), press(2, 64, "on 64 v127"), cancelled({2}, "off 64"),
                                    lift(1, "off 60")}},
    };
    for (const auto& script : scripts) run(script, true, false);
}

// A lift latches the key, and the release comes with the second press, not with its lift. A cancel
// does not latch: both keys go off although hold is on. The tap on 67 reports an off for a note
// whose on was never reported, since it was only shown.
TEST_F(SynthKeyboardTouches, Hold) {
    const Script scripts[] = {
        {"a tap latches, a second tap releases",
         {press(1, 60, "on 60 v127"), lift(1, ""), press(1, 60, "off 60"), lift(1, "")}},
        {"latched keys sound until hold ends", {press(1, 60, "on 60 v127"), lift(1, ""), press(1, 64, "on 64 v127"),
                                                lift(1, ""), holdOff("off 60 | off 64")}},
        {"a latched MIDI note is released by a tap", {midiOn(67, ""), press(1, 67, "off 67"), lift(1, "")}},
        {"a cancel while two keys sound", {press(1, 60, "on 60 v127"), press(2, 64, "on 64 v127"),
                                           cancelled({1, 2}, "off 60 | off 64")}},
    };
    for (const auto& script : scripts) run(script, true, true);
}

// The one-key rule is stronger than the latch: pressing 64 turns off the latched 60 first, so only
// 64 is left for the end of hold to release.
TEST_F(SynthKeyboardTouches, MonophonicHoldLatchesOneKey) {
    run({"each new key releases the latched one",
         {press(1, 60, "on 60 v127"), lift(1, ""), press(1, 64, "off 60 | on 64 v127"), lift(1, ""),
          holdOff("off 64")}},
        false, true);
}

TEST_F(SynthKeyboardTouches, FingersLiftedTogetherLeaveNothingSounding) {
    // Lifted in one event, each finger still sees the other on its key; neither may keep the note alive.
    run({"", {}}, true, false);
    // The touches of one event come in no particular order.
    auto heard = [this] {
        // A multiset forgives the order but still counts duplicates, so a second "on 60" from the
        // other finger on that key would fail.
        std::multiset<std::string> entries(delegate->log.begin(), delegate->log.end());
        delegate->log.clear();
        return entries;
    };
    downTogether(*keyboard, {{1, key(60)}, {2, key(60)}, {3, key(64)}});
    EXPECT_EQ(heard(), (std::multiset<std::string>{"on 60 v127", "on 64 v127"}));
    // Goes to the window directly, in window coordinates, because up() lifts a single finger and
    // the three must end in one event.
    window->endTouches({{fingers[1], inWindow(*keyboard, key(60))}, {fingers[2], inWindow(*keyboard, key(60))},
                        {fingers[3], inWindow(*keyboard, key(64))}});
    // The window knows nothing of the fixture's own record of fingers, so that is emptied by hand.
    fingers.clear();
    EXPECT_EQ(heard(), (std::multiset<std::string>{"off 60", "off 64"}));
    EXPECT_TRUE(keyboard->onKeys().empty());
    EXPECT_TRUE(keyboard->touchedNotes().empty());
}

// Until normal is set, as in the scripts above, velocity is 127 at any height: 60 is touched at y
// = 70 and 61 at y = 20. Here y = 63 on the 84-point keyboard is 0.75 of the way down, and 0.75 *
// 127 = 95.25 agrees with the 95 reported.
TEST_F(SynthKeyboardTouches, VelocityFollowsTheTouchAndNothingIsReportedWithoutADelegate) {
    keyboard->setVelocitySetting(KeyboardVelocitySetting::normal);
    down(*keyboard, 1, {10, 63});
    up(1);
    EXPECT_EQ(delegate->take(), "on 60 v95 | off 60");

    delegate.reset();  // the keyboard holds its delegate weakly
    down(*keyboard, 1, key(62));
    // With no log left to read, the keyboard's own state shows that the press and the lift still
    // took effect.
    EXPECT_EQ(keyboard->onKeys(), std::set<uint8_t>{62});
    up(1);
    EXPECT_TRUE(keyboard->onKeys().empty());
}

}  // namespace
