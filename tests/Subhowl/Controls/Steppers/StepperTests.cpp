// The steppers under fingers: steps within limits, a report on every touch-down, the shown text, and the tempo
// stepper's rounding and drag.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "../ControlScene.h"
#include "ChannelStepper.h"
#include "TempoStepper.h"

namespace {

// Hit areas in the stepper kit's canvas: minus 0.5 ... 35.5, plus 70.5 ... 105.5, both 2 ... 34 high.
constexpr CGPoint minus{18, 18}, plus{88, 18}, between{53, 18};
// The tempo stepper's storyboard layout: the display on top, minus and plus below it.
constexpr CGPoint tempoDisplay{40, 16}, tempoMinus{20, 54}, tempoPlus{60, 54};

// The tests share one list of reports, filled by each stepper that goes through made. Touch points
// are given in the stepper's own coordinates.
class Steppers : public ControlScene {
protected:
    // Returns the type it was given, so a test can reach what only a TempoStepper has, such as its
    // knob value.
    template <typename S>
    std::shared_ptr<S> made(std::shared_ptr<S> stepper) {
        place(stepper);
        stepper->setCallback([this](double v) { reports.push_back(v); });
        return stepper;
    }
    std::vector<double> reports;
};

// A report follows each touch-down, also one that changes nothing: at the upper limit of 4 the
// plus button reports 4 again. The pressed state is 2 for plus, 1 for minus and 0 for neither, and
// it stays 0 when the limit allows no step.
TEST_F(Steppers, StepsWithinLimitsAndReportsEveryTouch) {
    struct Case {
        const char* name;
        double min, max, start;
        CGPoint at;
        double after;
        CGFloat pressed;
    } cases[] = {
        {"plus", 0, 4, 2, plus, 3, 2},
        {"minus", 0, 4, 2, minus, 1, 1},
        {"plus at the top keeps 4 and is not drawn pressed", 0, 4, 4, plus, 4, 0},
        {"minus at the bottom", 0, 4, 0, minus, 0, 0},
        {"between the buttons", 0, 4, 2, between, 2, 0},
        {"below the buttons", 0, 4, 2, {18, 36}, 2, 0},
        {"negative limits", -12, 0, -12, plus, -11, 2},
    };
    auto stepper = made(std::make_shared<Stepper>(NSCoder(CGRect(100, 100, 109, 37))));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same stepper goes through all the cases, so both limits are renewed before the
        // starting value is set.
        stepper->setMinValue(c.min);
        stepper->setMaxValue(c.max);
        stepper->setValue(c.start);
        reports.clear();
        down(*stepper, 1, c.at);
        // Checked while the finger is still down, because the step and the report belong to the
        // touch-down and not to the lift.
        EXPECT_EQ(stepper->value(), c.after);
        EXPECT_EQ(stepper->valuePressed(), c.pressed);
        EXPECT_EQ(reports, std::vector<double>{c.after});
        up(1);
        // The lift always clears the pressed state, whichever button was held.
        EXPECT_EQ(stepper->valuePressed(), 0);
    }
}

TEST_F(Steppers, OnlyTheFirstTouchOfAnEventSteps) {
    auto stepper = made(std::make_shared<Stepper>(NSCoder(CGRect(100, 100, 109, 37))));
    stepper->setValue(2);
    downTogether(*stepper, {{1, plus}, {2, minus}});
    EXPECT_EQ(reports.size(), 1u);
    // Which of the two touches comes first is left open, so 1 and 3 are both accepted. If both had
    // stepped, the value would be back at 2.
    EXPECT_TRUE(stepper->value() == 1 || stepper->value() == 3);
}

// The steppers are held by their base type, so the channel and tempo texts have to come from
// overrides. A value that is not a number gives an empty text and must still be drawable.
TEST_F(Steppers, ShownText) {
    struct Case {
        const char* name;
        std::shared_ptr<Stepper> stepper;
        double value;
        std::string text;
    } cases[] = {
        {"stepper", std::make_shared<Stepper>(CGRect(0, 0, 109, 37)), 3, "3"},
        {"stepper, negative", std::make_shared<Stepper>(CGRect(0, 0, 109, 37)), -7, "-7"},
        {"stepper, not a number", std::make_shared<Stepper>(CGRect(0, 0, 109, 37)),
         std::numeric_limits<double>::quiet_NaN(), ""},
        {"channel 0 is every channel", std::make_shared<ChannelStepper>(CGRect(0, 0, 109, 37)), 0, "∞"},
        {"channel 16", std::make_shared<ChannelStepper>(CGRect(0, 0, 109, 37)), 16, "16"},
        {"tempo", std::make_shared<TempoStepper>(CGRect(0, 0, 82, 77)), 121, "121 bpm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.stepper->setValue(c.value);
        EXPECT_EQ(c.stepper->shownText(), c.text);
        ControlRenders::render(*c.stepper);  // draws whatever the value
    }
}

TEST_F(Steppers, TempoButtonsRoundAndStopAtTheLimits) {
    auto tempo = made(std::make_shared<TempoStepper>(NSCoder(CGRect(100, 100, 82, 77))));
    EXPECT_EQ(tempo->shownText(), "120 bpm");
    // The knob's place does not match the tempo yet: 120 in the range 60 to 360 would be 60 / 300
    // = 0.2. It is brought into line the first time a value goes through the setter.
    EXPECT_EQ(tempo->knobValue(), 0.5);  // loaded directly, not through the setter
    tap(*tempo, tempoPlus);
    EXPECT_EQ(tempo->value(), 121);
    tap(*tempo, tempoMinus);
    tap(*tempo, tempoMinus);
    EXPECT_EQ(reports, (std::vector<double>{121, 120, 119}));
    // After the taps the place follows the tempo: 59 / 300, about 0.197.
    EXPECT_NEAR(tempo->knobValue(), (119 - 60) / 300.0, 1e-12);

    tempo->setValue(359.5);  // halves away from zero
    EXPECT_EQ(tempo->value(), 360);
    reports.clear();
    tap(*tempo, tempoPlus);
    EXPECT_EQ(tempo->value(), 360);
    // A tap at the upper limit leaves 360 in place and still reports it.
    EXPECT_EQ(reports, std::vector<double>{360});
    tempo->setValue(60.4);
    EXPECT_EQ(tempo->value(), 60);
    tempo->setValue(-2.5);
    // The setter rounds but does not limit: -2.5 becomes -3, far below the 60 at which a drag
    // stops.
    EXPECT_EQ(tempo->value(), -3);
}

// The drag starts from the knob's place and not from the shown tempo. From 0.5, two points to the
// right add 0.01, and 60 + 0.51 * 300 = 213. Far moves up or down end at 360 or 60.
TEST_F(Steppers, TempoDrag) {
    struct Case {
        const char* name;
        CGPoint from;
        std::vector<CGPoint> to;
        std::vector<double> reports;  // after the touch-down's own report
    } cases[] = {
        // From the loaded 120 the drag position is still the middle: the first step jumps to about 210.
        {"first step from loading", tempoDisplay, {{42, 16}}, {213}},
        {"up to the top", tempoDisplay, {{42, 16}, {42, -200}}, {213, 360}},
        {"down to the bottom", tempoDisplay, {{42, 16}, {42, 300}}, {213, 60}},
        {"a held button is no drag", tempoPlus, {{90, 0}, {200, -200}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tempo = made(std::make_shared<TempoStepper>(NSCoder(CGRect(300, 300, 82, 77))));
        reports.clear();
        down(*tempo, 1, c.from);
        // Takes out the report made by the touch-down itself. Erasing needs at least one entry,
        // and there is one because a touch-down on a stepper reports wherever it lands.
        reports.erase(reports.begin());
        for (CGPoint p : c.to) move(*tempo, 1, p);
        up(1);
        EXPECT_EQ(reports, c.reports);
        // Each case loads a new stepper in the same place, so that the drag begins from the loaded
        // state again.
        tempo->removeFromSuperview();
    }
}

TEST_F(Steppers, Pictures) {
    ControlRenders::ContactSheet sheet;
    // Each picture shows the change from the one before it in its row: a held button, another value.
    std::shared_ptr<UIImage> before;
    // Compares with the picture added just before, so the order of the calls matters. The first
    // picture of each row passes false, since the one before it belongs to another control or does
    // not exist yet.
    auto add = [&](int row, const std::string& label, UIView& view, bool changed) {
        const auto image = ControlRenders::render(view);
        if (changed) {
            EXPECT_GT(KitRenders::difference(*before, *image).largest, 0.1) << label;
        }
        before = image;
        sheet.add(row, label, image);
    };
    auto stepper = made(std::make_shared<Stepper>(NSCoder(CGRect(100, 100, 109, 37))));
    stepper->setValue(2);
    add(0, "stepper 2", *stepper, false);
    // Holding minus also steps from 2 to 1, so both the button and the number differ from the
    // picture before. The plus below then steps back to 2.
    down(*stepper, 1, minus);
    add(0, "minus held", *stepper, true);
    up(1);
    down(*stepper, 1, plus);
    add(0, "plus held", *stepper, true);
    up(1);
    auto channel = made(std::make_shared<ChannelStepper>(NSCoder(CGRect(100, 200, 109, 37))));
    add(1, "channel omni", *channel, false);
    channel->setValue(16);
    add(1, "channel 16", *channel, true);
    auto tempo = made(std::make_shared<TempoStepper>(NSCoder(CGRect(300, 100, 82, 77))));
    add(2, "tempo 120", *tempo, false);
    down(*tempo, 1, tempoPlus);
    add(2, "tempo plus held", *tempo, true);
    up(1);
    sheet.write("steppers");
}

}  // namespace
