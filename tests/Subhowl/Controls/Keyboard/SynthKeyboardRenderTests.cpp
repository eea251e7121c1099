// The keyboard drawn off-screen in both schemes: key colours probed at key centres with some keys sounding, labels
// looked for where each label mode puts them, and the pictures written for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ControlColor.h"
#include "../ControlScene.h"
#include "RecordingKeyboardDelegate.h"
#include "SynthKeyboard.h"

using RenderProbe::near;

namespace {

// The standard keyboard: 476-point octaves, 68-point white keys from x = 1, the black-key zone 46.2 points high.
CGPoint whiteKeyCentre(int octave, int index) { return {1 + 476.0 * octave + (index + 0.5) * 68, 52}; }
CGPoint blackKeyCentre(int octave, int firstColumn) { return {1 + 476.0 * octave + (firstColumn + 1) * 17, 20}; }
constexpr CGPoint closingKeyCentre{975, 52};

struct Scheme {
    bool dark;
    CGColor whiteOff, whiteOn, blackOff, blackOn, label, soundingLabel;
};
// A sounding key's label is the scheme's label grey, but in the dark scheme, where that grey would vanish into the
// lit key: there it is a silent key's colour.
const Scheme light{false, {1, 1, 1, 1}, rgb255(170, 170, 170).cgColor(), rgb255(17, 17, 17).cgColor(),
                   rgb255(74, 61, 61).cgColor(), rgb255(130, 130, 135).cgColor(), rgb255(130, 130, 135).cgColor()};
const Scheme dark{true, rgb255(34, 34, 34).cgColor(), rgb255(94, 94, 99).cgColor(),
                  {0.2370533, 0.2378353, 0.2605919, 1}, rgb255(110, 110, 115).cgColor(), rgb255(81, 86, 93).cgColor(),
                  rgb255(34, 34, 34).cgColor()};

std::shared_ptr<SynthKeyboard> keyboardIn(const Scheme& scheme, int labelMode) {
    auto keyboard = std::make_shared<SynthKeyboard>(CGRect(0, 0, 1024, 84));
    keyboard->setDarkMode(scheme.dark);
    keyboard->setLabelMode(labelMode);
    keyboard->setPolyphonicMode(true);
    return keyboard;
}

// Pixels inside a key's label band (the bottom of the key, above its 6-point margin) unlike the key's colour.
int labelInk(const UIImage& image, CGFloat keyLeft, CGFloat keyWidth, const CGColor& keyColour) {
    int ink = 0;
    for (int y = 56; y < 77; ++y)
        for (int x = int(keyLeft + 4); x < int(keyLeft + keyWidth - 4); ++x) {
            const CGColor p = RenderProbe::pixel(image, x, y);
            if (std::abs(p.red - keyColour.red) + std::abs(p.green - keyColour.green) +
                    std::abs(p.blue - keyColour.blue) > 0.15)
                ++ink;
        }
    return ink;
}

TEST(SynthKeyboardRender, KeyColoursInBothSchemesWithKeysSounding) {
    for (const Scheme& scheme : {light, dark}) {
        SCOPED_TRACE(scheme.dark ? "dark" : "light");
        auto keyboard = keyboardIn(scheme, 0);
        for (uint8_t note : {60, 61, 64, 78, 84}) keyboard->pressAdded(note, 127, false);
        const auto image = RenderProbe::render(*keyboard, 1);
        auto at = [&](CGPoint p) { return RenderProbe::pixel(*image, int(p.x), int(p.y)); };

        EXPECT_TRUE(near(at(whiteKeyCentre(0, 0)), scheme.whiteOn)) << "C3 sounding";
        EXPECT_TRUE(near(at(whiteKeyCentre(0, 1)), scheme.whiteOff)) << "D3";
        EXPECT_TRUE(near(at(whiteKeyCentre(0, 2)), scheme.whiteOn)) << "E3 sounding";
        EXPECT_TRUE(near(at(whiteKeyCentre(1, 6)), scheme.whiteOff)) << "B4";
        EXPECT_TRUE(near(at(closingKeyCentre), scheme.whiteOn)) << "closing C sounding";
        EXPECT_TRUE(near(at(blackKeyCentre(0, 3)), scheme.blackOn)) << "C#3 sounding";
        EXPECT_TRUE(near(at(blackKeyCentre(0, 7)), scheme.blackOff)) << "D#3";
        EXPECT_TRUE(near(at(blackKeyCentre(1, 15)), scheme.blackOn)) << "F#4 sounding";
        EXPECT_TRUE(near(at(blackKeyCentre(1, 23)), scheme.blackOff)) << "A#4";
        // The gaps between keys and the strip above them are black; the columns between black keys are clear.
        EXPECT_TRUE(near(at({1 + 68 - 0.5, 52}), {0, 0, 0, 1})) << "gap between C and D";
        EXPECT_TRUE(near(at({200, 0}), {0, 0, 0, 1})) << "top strip";
        EXPECT_TRUE(near(at({1 + 13.5 * 17, 20}), scheme.whiteOff)) << "F3 between the black keys";
    }
}

TEST(SynthKeyboardRender, LabelsWhereTheModeAsks) {
    struct Case {
        int labelMode;
        bool onC, onD, onClosingC;
    } cases[] = {{0, false, false, false}, {1, true, false, true}, {2, true, true, true}};
    for (const Scheme& scheme : {light, dark})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(scheme.dark ? "dark" : "light") + ", label mode " +
                         std::to_string(c.labelMode));
            auto keyboard = keyboardIn(scheme, c.labelMode);
            const auto image = RenderProbe::render(*keyboard, 1);
            EXPECT_EQ(labelInk(*image, 1 + 476, 67, scheme.whiteOff) > 20, c.onC) << "C4";
            EXPECT_EQ(labelInk(*image, 1 + 476 + 68, 67, scheme.whiteOff) > 20, c.onD) << "D4";
            EXPECT_EQ(labelInk(*image, 953, 69, scheme.whiteOff) > 20, c.onClosingC) << "closing C5";
            if (c.labelMode == 0) continue;
            // The ink is the label colour.
            bool foundLabelColour = false;
            for (int x = 10; x < 60 && !foundLabelColour; ++x)
                for (int y = 56; y < 77; ++y)
                    if (near(RenderProbe::pixel(*image, x, y), scheme.label, 0.04)) foundLabelColour = true;
            EXPECT_TRUE(foundLabelColour);
        }
}

TEST(SynthKeyboardRender, PicturesOfBothSchemesAndEveryLabelMode) {
    // A chord held by fingers and a key latched in hold mode, as a player would leave them: the held keys lit,
    // and their labels still readable where the mode puts labels.
    for (const Scheme& scheme : {light, dark})
        for (int labelMode : {0, 1, 2}) {
            SCOPED_TRACE(std::string(scheme.dark ? "dark" : "light") + ", label mode " + std::to_string(labelMode));
            auto keyboard = keyboardIn(scheme, labelMode);
            for (uint8_t note : {60, 64, 67}) keyboard->pressAdded(note, 127, true);
            keyboard->setHoldMode(true);
            keyboard->pressAdded(73, 127, true);
            ControlRenders::write(*ControlRenders::render(*keyboard),
                                  std::string("keyboard_") + (scheme.dark ? "dark" : "light") + "_labels" +
                                      std::to_string(labelMode));
            const auto image = RenderProbe::render(*keyboard, 1);
            auto at = [&](CGPoint p) { return RenderProbe::pixel(*image, int(p.x), int(p.y)); };
            EXPECT_TRUE(near(at(whiteKeyCentre(0, 0)), scheme.whiteOn)) << "C3 held";
            EXPECT_TRUE(near(at(whiteKeyCentre(0, 2)), scheme.whiteOn)) << "E3 held";
            EXPECT_TRUE(near(at(whiteKeyCentre(0, 4)), scheme.whiteOn)) << "G3 held";
            EXPECT_TRUE(near(at(whiteKeyCentre(0, 1)), scheme.whiteOff)) << "D3";
            EXPECT_TRUE(near(at(blackKeyCentre(1, 3)), scheme.blackOn)) << "C#4 latched";
            EXPECT_EQ(labelInk(*image, 1, 67, scheme.whiteOn) > 20, labelMode > 0) << "C3's label";
            EXPECT_EQ(labelInk(*image, 1 + 2 * 68, 67, scheme.whiteOn) > 20, labelMode == 2) << "E3's label";
            if (labelMode == 0) continue;
            bool soundingLabelColour = false;
            for (int x = 5; x < 63 && !soundingLabelColour; ++x)
                for (int y = 56; y < 77 && !soundingLabelColour; ++y)
                    soundingLabelColour = near(RenderProbe::pixel(*image, x, y), scheme.soundingLabel, 0.04);
            EXPECT_TRUE(soundingLabelColour) << "C3's label colour";
        }
}

}  // namespace
