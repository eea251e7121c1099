// Where a touch lands on the keyboard and how loud it plays: the note under a point for the ordinary layout and
// for sizes and settings that leave no room or reach beyond the instrument's notes, and the three velocity modes.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "SynthKeyboard.h"

namespace {

// The main screen's keyboard: 1024 x 84 points, two octaves from octave 3. Each octave is 476 points wide
// (512 − 1024 div 28), a white key 68, a black-key column 17; the black-key zone is the top 46.2 points.
constexpr CGRect standardFrame(0, 0, 1024, 84);

struct MappingCase {
    const char* name;
    CGRect frame = standardFrame;
    int octaveCount = 2;
    int firstOctave = 3;
    CGPoint point;
    std::optional<int> note;
};

TEST(SynthKeyboardMapping, NoteUnderAPoint) {
    const CGFloat inf = std::numeric_limits<CGFloat>::infinity();
    const MappingCase cases[] = {
        {.name = "leftmost white key", .point = {10, 70}, .note = 60},
        {.name = "leftmost black key", .point = {61, 20}, .note = 61},
        {.name = "a natural column in the black-key zone plays the white key below", .point = {197, 20}, .note = 64},
        {.name = "the black-key zone's first column is C", .point = {2, 5}, .note = 60},
        {.name = "second octave's F sharp", .point = {1 + 476 + 15.5 * 17, 30}, .note = 78},
        {.name = "closing C from the white-key zone", .point = {960, 70}, .note = 84},
        {.name = "closing C from the black-key zone", .point = {960, 20}, .note = 84},
        {.name = "far right of the white-key zone is still the closing C", .point = {1023.5, 70}, .note = 84},
        {.name = "far right of the black-key zone is still the closing C", .point = {1023.5, 20}, .note = 84},
        {.name = "left of the first key's edge", .point = {0.2, 70}, .note = 60},
        {.name = "outside the view", .point = {1024, 70}, .note = std::nullopt},
        {.name = "above the view", .point = {10, -1}, .note = std::nullopt},
        // Fewer than one octave counts as one: 878-point octave, closing C at 72.
        {.name = "octave count 0, first key", .octaveCount = 0, .point = {10, 70}, .note = 60},
        {.name = "octave count 0, closing C", .octaveCount = 0, .point = {1000, 70}, .note = 72},
        {.name = "octave count -3, closing C", .octaveCount = -3, .point = {1000, 20}, .note = 72},
        {.name = "a view 1 point wide", .frame = {0, 0, 1, 84}, .point = {0.5, 70}, .note = std::nullopt},
        {.name = "more octaves than points", .octaveCount = 5000, .point = {10, 70}, .note = std::nullopt},
        {.name = "a view of infinite width", .frame = {0, 0, inf, 84}, .point = {10, 70}, .note = std::nullopt},
        {.name = "a view of no height", .frame = {0, 0, 1024, 0}, .point = {10, 0}, .note = std::nullopt},
        // Octaves 5 to 8, 247 points each: notes 84 ... 131 and a closing C of 132; only 127 and below play.
        {.name = "top octave's G is the highest note", .octaveCount = 4, .firstOctave = 5,
         .point = {1 + 3 * 247 + 4.5 * 247 / 7, 70}, .note = 127},
        {.name = "top octave's G sharp is beyond the instrument", .octaveCount = 4, .firstOctave = 5,
         .point = {1 + 3 * 247 + 19.5 * 247 / 28, 20}, .note = std::nullopt},
        {.name = "closing C beyond the instrument", .octaveCount = 4, .firstOctave = 5, .point = {1020, 70},
         .note = std::nullopt},
        {.name = "a negative first octave gives no negative notes", .firstOctave = -3, .point = {10, 70},
         .note = std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SynthKeyboard keyboard(c.frame);
        keyboard.setOctaveCount(c.octaveCount);
        keyboard.setFirstOctave(c.firstOctave);
        const auto note = keyboard.noteFromTouchLocation(c.point);
        ASSERT_EQ(note.has_value(), c.note.has_value());
        if (note) {
            EXPECT_EQ(note->noteNumber, *c.note);
        }
    }
}

TEST(SynthKeyboardMapping, NoPointOfAnOversizedRangeGivesANoteAbove127) {
    SynthKeyboard keyboard(standardFrame);
    keyboard.setOctaveCount(4);
    keyboard.setFirstOctave(5);
    int highest = -1;
    for (CGFloat x = 0; x < 1024; x += 0.5)
        for (CGFloat y : {5.0, 30.0, 60.0, 80.0})
            if (auto note = keyboard.noteFromTouchLocation({x, y})) highest = std::max(highest, int(note->noteNumber));
    EXPECT_EQ(highest, 127);
}

TEST(SynthKeyboardMapping, NothingIsDrawnWithoutRoom) {
    // A keyboard too narrow for its octaves, or of no finite size, draws nothing rather than dividing by zero.
    for (CGRect frame : {CGRect(0, 0, 1, 84), CGRect(0, 0, std::numeric_limits<CGFloat>::quiet_NaN(), 84)}) {
        SynthKeyboard keyboard(frame);
        keyboard.draw(keyboard.bounds());  // no current context: must not crash either
        EXPECT_EQ(keyboard.oneOctaveSize().width, 0);
    }
}

struct VelocityCase {
    const char* name;
    KeyboardVelocitySetting mode;
    CGPoint point;
    int velocity;
};

TEST(SynthKeyboardMapping, VelocityByModeAndDepth) {
    // White keys measure depth against the view's height, black keys against the black-key zone's.
    const VelocityCase cases[] = {
        {"normal, white key at three quarters", KeyboardVelocitySetting::normal, {10, 63}, 95},
        {"inverted, white key at three quarters", KeyboardVelocitySetting::inverted, {10, 63}, 31},
        {"fixed, white key at three quarters", KeyboardVelocitySetting::fixed, {10, 63}, 100},
        {"normal, black key at half the zone", KeyboardVelocitySetting::normal, {61, 23.1}, 63},
        {"inverted, black key at half the zone", KeyboardVelocitySetting::inverted, {61, 23.1}, 63},
        {"fixed, black key", KeyboardVelocitySetting::fixed, {61, 23.1}, 100},
        {"normal, top edge", KeyboardVelocitySetting::normal, {61, 0}, 0},
        {"inverted, top edge", KeyboardVelocitySetting::inverted, {61, 0}, 127},
        {"normal, bottom edge", KeyboardVelocitySetting::normal, {10, 83.9}, 126},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SynthKeyboard keyboard(standardFrame);
        keyboard.setCurrentVelocity(100);
        keyboard.setVelocitySetting(c.mode);
        const auto note = keyboard.noteFromTouchLocation(c.point);
        ASSERT_TRUE(note);
        EXPECT_EQ(note->noteVelocity, c.velocity);
    }
}

TEST(SynthKeyboardMapping, VelocitySettingFromItsStoredRawValue) {
    EXPECT_EQ(makeKeyboardVelocitySetting(0), KeyboardVelocitySetting::fixed);
    EXPECT_EQ(makeKeyboardVelocitySetting(1), KeyboardVelocitySetting::normal);
    EXPECT_EQ(makeKeyboardVelocitySetting(2), KeyboardVelocitySetting::inverted);
    EXPECT_FALSE(makeKeyboardVelocitySetting(3));
    EXPECT_FALSE(makeKeyboardVelocitySetting(-1));
}

}  // namespace
