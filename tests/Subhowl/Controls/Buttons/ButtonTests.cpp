// The buttons and toggles under fingers: one table of every interactive class (touches in, value, selection,
// reports and background out), the navigation group, the filter button's titles on the main queue, and the
// decorative views.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "../ControlScene.h"
#include "ArpButton.h"
#include "ControlColor.h"
#include "ControlFrame.h"
#include "FilterToggleButton.h"
#include "LedButton.h"
#include "MIDIButton.h"
#include "NavButton.h"
#include "OscToggleButton.h"
#include "PresetUIButton.h"
#include "RadioButton.h"
#include "RotatableLabel.h"
#include "SequencerNoteButton.h"
#include "SynthUIButton.h"
#include "ToggleButton.h"
#include "ToggleSwitch.h"
#include "ToggleSwitchSubhowl.h"
#include "TopNavButton.h"
#include "TopUIButton.h"
#include "UrlButton.h"

using RenderProbe::near;

namespace {

// Touches real controls off-screen and checks what they then hold, report and draw. The factories
// wrap each class in a Control, whose closures give unlike classes one interface, so a single loop
// can walk a table of them. Tests of groups, titles, images and labels use their classes directly.
// In the table's loop order matters: the control is placed, given its start value, and only then
// given the callback that records its reports. The picture test runs the same factories again and
// compares renders from before and after a touch.
constexpr CGRect frame(100, 100, 70, 34);

// One control of the table, reached through what every kind has: a view, a value, a callback; and, for the
// platform buttons, the selected state.
struct Control {
    // The same object the closures capture. They share ownership of it, so the control lives as
    // long as a copy of this struct does.
    std::shared_ptr<UIView> view;
    std::function<double()> value;
    std::function<void(double)> setValue;
    std::function<void(ControlCallback::Function)> setCallback;
    // An empty optional means the kind has no selected state, which is not the same as false.
    // Factories that pass only the first four members leave it so.
    std::function<std::optional<bool>()> selected = [] { return std::nullopt; };
};

// Fits classes whose value is read and set as a number and which also have isSelected. Each
// closure captures its own shared pointer by value, so they stay valid after the factory returns.
template <typename B>
Control platformButton() {
    auto b = std::make_shared<B>(NSCoder(frame));
    return {b, [b] { return b->value(); }, [b](double v) { b->setValue(v); },
            [b](ControlCallback::Function f) { b->setCallback(std::move(f)); },
            [b] { return std::optional(b->isSelected()); }};
}

// Gives no fifth member, so selected keeps its default and answers with the empty optional.
template <typename V>
Control drawnControl() {
    auto v = std::make_shared<V>(NSCoder(frame));
    return {v, [v] { return v->value(); }, [v](double x) { v->setValue(x); },
            [v](ControlCallback::Function f) { v->setCallback(std::move(f)); }};
}

// ToggleSwitch holds a bool, so it needs its own adapter: on reads as 1, off as 0, and a start
// value other than 0 switches it on.
Control toggleSwitch() {
    auto s = std::make_shared<ToggleSwitch>(NSCoder(frame));
    return {s, [s] { return s->isOn() ? 1.0 : 0.0; }, [s](double x) { s->setIsOn(x != 0); },
            [s](ControlCallback::Function f) { s->setCallback(std::move(f)); }};
}

struct Case {
    const char* name;
    std::function<Control()> make;
    // Set before the callback is installed, so it is not part of the expected reports.
    double start;
    int touches;
    // What the callback must receive, in order, over all the touches of the row. A missing or an
    // extra report fails the row too.
    std::vector<double> reports;
    double value;
    // Compared even when empty: {} demands that the control has no selected state.
    std::optional<bool> selected;
    // Unlike selected, an empty value here means the background is not checked.
    std::optional<CGColor> background;
};

class Buttons : public ControlScene {};

TEST_F(Buttons, TouchesToValueSelectionReportsAndBackground) {
    const auto on = [](double r, double g, double b) { return std::optional(rgb255(r, g, b).cgColor()); };
    // Most rows flip between 0 and 1, and the others show the exceptions. FilterToggleButton steps
    // through 1, 2 and 3, and the fourth touch wraps to 0. PresetUIButton reports the value it
    // already has, so from 1 it reports 1 and keeps the lit background while its selected state
    // stays false. ArpButton takes 0.5 as not yet on, so one touch brings it to 1.
    const Case cases[] = {
        {"SynthUIButton once", platformButton<SynthUIButton>, 0, 1, {1}, 1, true, on(70, 70, 75)},
        {"SynthUIButton twice", platformButton<SynthUIButton>, 0, 2, {1, 0}, 0, false, on(40, 40, 40)},
        {"OscToggleButton once", platformButton<OscToggleButton>, 0, 1, {1}, 1, true, on(60, 60, 65)},
        {"OscToggleButton twice", platformButton<OscToggleButton>, 0, 2, {1, 0}, 0, false, on(45, 45, 45)},
        {"PresetUIButton reports 0 and stays", platformButton<PresetUIButton>, 0, 2, {0, 0}, 0, false,
         on(34, 34, 34)},
        {"PresetUIButton set on by a screen", platformButton<PresetUIButton>, 1, 1, {1}, 1, false, on(70, 70, 75)},
        {"NavButton once", platformButton<NavButton>, 0, 1, {1}, 1, true, on(54, 54, 54)},
        {"NavButton twice", platformButton<NavButton>, 0, 2, {1, 0}, 0, false, on(34, 34, 34)},
        {"TopNavButton without a group", platformButton<TopNavButton>, 0, 1, {1}, 1, true, on(54, 54, 54)},
        {"RadioButton once", platformButton<RadioButton>, 0, 1, {1}, 1, true, on(78, 78, 83)},
        {"RadioButton twice", platformButton<RadioButton>, 0, 2, {1, 0}, 0, false, on(51, 51, 56)},
        {"FilterToggleButton around", platformButton<FilterToggleButton>, 0, 4, {1, 2, 3, 0}, 0, false, {}},
        {"ToggleSwitchSubhowl once", platformButton<ToggleSwitchSubhowl>, 0, 1, {1}, 1, true, {}},
        {"ToggleSwitchSubhowl twice", platformButton<ToggleSwitchSubhowl>, 0, 2, {1, 0}, 0, false, {}},
        {"ToggleButton twice", drawnControl<ToggleButton>, 0, 2, {1, 0}, 0, {}, {}},
        {"LedButton once", drawnControl<LedButton>, 0, 1, {1}, 1, {}, {}},
        {"MIDIButton once", drawnControl<MIDIButton>, 0, 1, {1}, 1, {}, {}},
        {"TopUIButton is momentary", drawnControl<TopUIButton>, 0, 2, {0, 0}, 0, {}, {}},
        {"ArpButton from 0.5", drawnControl<ArpButton>, 0.5, 1, {1}, 1, {}, {}},
        {"ArpButton twice", drawnControl<ArpButton>, 0, 2, {1, 0}, 0, {}, {}},
        {"ToggleSwitch reports exactly 1 and 0", toggleSwitch, 0, 2, {1, 0}, 0, {}, {}},
        {"SequencerNoteButton once", drawnControl<SequencerNoteButton>, 0, 1, {1}, 1, {}, on(95, 95, 100)},
        {"SequencerNoteButton twice", drawnControl<SequencerNoteButton>, 0, 2, {1, 0}, 0, {}, on(55, 55, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Control control = c.make();
        place(control.view);
        control.setValue(c.start);
        std::vector<double> reports;
        control.setCallback([&](double v) { reports.push_back(v); });
        for (int i = 0; i < c.touches; ++i) {
            // The middle of the 70 by 34 frame, in the control's own points; tap converts it to
            // window coordinates.
            tap(*control.view, {35, 17});
            advance(1);
        }
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(control.value(), c.value);
        EXPECT_EQ(control.selected(), c.selected);
        if (c.background) {
            // An assertion rather than an expectation, because the next line dereferences the
            // colour.
            ASSERT_TRUE(control.view->backgroundColor());
            EXPECT_TRUE(near(control.view->backgroundColor()->cgColor(), *c.background));
        }
        // Every row uses the same frame, so the control is taken out instead of staying in the
        // window beneath the next one.
        control.view->removeFromSuperview();
    }
}

TEST_F(Buttons, OnlyTheRadioButtonLetsThePlatformButtonSeeItsTouch) {
    // The family handles touches itself: no highlight while pressed, no target actions; the radio button passes
    // its touch on and so highlights and fires them.
    struct Case {
        Control control;
        bool platformSeesTouches;
    } cases[] = {{platformButton<SynthUIButton>(), false}, {platformButton<NavButton>(), false},
                 {platformButton<FilterToggleButton>(), false}, {platformButton<ToggleSwitchSubhowl>(), false},
                 {platformButton<RadioButton>(), true}};
    for (auto& c : cases) {
        // The cast is unchecked. It holds because every row comes from platformButton with a
        // UIButton class; a drawn control must not be added to this table.
        auto button = std::static_pointer_cast<UIButton>(c.control.view);
        place(button);
        int actions = 0;
        button->addTarget([&](UIControl&, UIEvent*) { ++actions; }, UIControlEvents::touchUpInside);
        // The press and the release are separate steps, since the highlight can only be read while
        // the finger is down. The finger's number must match the one given to up, which looks the
        // touch up by it.
        down(*button, 1, {35, 17});
        EXPECT_EQ(button->isHighlighted(), c.platformSeesTouches);
        up(1);
        // The finger is lifted where it went down, inside the button, so a button that passes its
        // touch on fires touchUpInside exactly once.
        EXPECT_EQ(actions, c.platformSeesTouches ? 1 : 0);
        button->removeFromSuperview();
    }
    // The link button is a plain platform button.
    auto link = place(std::make_shared<UrlButton>(NSCoder(frame)));
    int opened = 0;
    link->addTarget([&](UIControl&, UIEvent*) { ++opened; }, UIControlEvents::touchUpInside);
    tap(*link, {35, 17});
    EXPECT_EQ(opened, 1);
}

TEST_F(Buttons, NavigationGroupKeepsAtMostOneOn) {
    std::vector<std::shared_ptr<TopNavButton>> group;
    // Sized for all three buttons up front, because the callbacks index into it by button number.
    std::vector<std::vector<double>> reports(3);
    for (int i = 0; i < 3; ++i) {
        // Left edges at 100, 180 and 260 with a width of 70 leave gaps of 10 points, so a tap in
        // one button cannot land on its neighbour.
        group.push_back(place(std::make_shared<TopNavButton>(NSCoder(CGRect(100 + 80 * i, 100, 70, 34)))));
        group[i]->setCallback([&reports, i](double v) { reports[i].push_back(v); });
    }
    for (int i = 0; i < 3; ++i) {
        // Weak pointers, so the buttons do not keep each other alive in a ring; the group vector
        // owns them. Each button gets the others without itself, whereas the radio buttons below
        // are given the whole group.
        std::vector<std::weak_ptr<NavButton>> others;
        for (int j = 0; j < 3; ++j)
            if (j != i) others.push_back(group[j]);
        group[i]->setAlternateButtons(others);
    }
    // Reads the three values and, on each call, also checks that every button's selected state
    // agrees with its value.
    auto state = [&] {
        std::vector<double> values;
        for (const auto& b : group) {
            EXPECT_EQ(b->isSelected(), b->value() == 1);
            values.push_back(b->value());
        }
        return values;
    };
    tap(*group[0], {35, 17});
    advance(1);
    EXPECT_EQ(state(), (std::vector<double>{1, 0, 0}));
    tap(*group[1], {35, 17});
    advance(1);
    EXPECT_EQ(state(), (std::vector<double>{0, 1, 0}));
    // The button turned off by its partner must also be repainted in the off colour, not just lose
    // its value.
    EXPECT_TRUE(near(group[0]->backgroundColor()->cgColor(), rgb255(34, 34, 34).cgColor()));
    tap(*group[1], {35, 17});  // the selected one again: none is on
    EXPECT_EQ(state(), (std::vector<double>{0, 0, 0}));
    // The partner turned off was not told.
    EXPECT_EQ(reports, (std::vector<std::vector<double>>{{1}, {1, 0}, {}}));
}

TEST_F(Buttons, RadioGroupSelectsOne) {
    std::vector<std::shared_ptr<RadioButton>> group;
    // Goes through a scene because the radio button gets its corner and border when it is woken,
    // which plain placing does not do.
    for (int i = 0; i < 3; ++i)
        group.push_back(placeFromScene(std::make_shared<RadioButton>(NSCoder(CGRect(100 + 80 * i, 100, 70, 34)))));
    for (const auto& b : group)
        b->setAlternateButton(std::vector<std::weak_ptr<RadioButton>>(group.begin(), group.end()));
    // The look its scene gives it.
    EXPECT_EQ(group[0]->layer().cornerRadius(), 14);
    EXPECT_EQ(group[0]->layer().borderWidth(), 2);
    EXPECT_TRUE(group[0]->clipsToBounds());
    // Tapping the first and then the third must clear the first. The callback plays no part here;
    // only the final values are compared.
    tap(*group[0], {35, 17});
    advance(1);
    tap(*group[2], {35, 17});
    EXPECT_EQ(std::vector<double>({group[0]->value(), group[1]->value(), group[2]->value()}),
              (std::vector<double>{0, 0, 1}));
}

TEST_F(Buttons, FilterTitleFollowsOnTheMainQueueAfterTheCallback) {
    auto button = place(std::make_shared<FilterToggleButton>(NSCoder(frame)));
    std::vector<std::optional<std::string>> titlesAtCallback;
    // Records the title as seen from inside the callback. The button is captured by reference, so
    // its own callback does not keep it alive.
    button->setCallback([&](double) { titlesAtCallback.push_back(button->title(UIControlState::normal)); });
    // Listed in the order the taps reach them: values 1, 2, 3 and then 0. Bypass therefore comes
    // last, although it belongs to the value the button starts with.
    const char* titles[] = {"Filter: Layer 1 & 2", "Filter: Layer 1", "Filter: Layer 2", "Filter: Bypass"};
    for (const char* title : titles) {
        tap(*button, {35, 17});
        // The tap has changed the value and called back, but the new title still waits on the main
        // queue. Draining the queue is what brings it in.
        EXPECT_EQ(button->title(UIControlState::normal), titlesAtCallback.back()) << "not before the queue runs";
        DispatchQueue::main().drain();
        EXPECT_EQ(button->title(UIControlState::normal), std::optional<std::string>(title));
        advance(1);
    }
    EXPECT_EQ(button->value(), 0);
}

TEST_F(Buttons, TheSwitchShowsTheGeneratedImageOfItsState) {
    auto toggle = place(std::make_shared<ToggleSwitchSubhowl>(NSCoder(CGRect(100, 100, 60, 31))));
    ASSERT_TRUE(toggle->image(UIControlState::normal));
    // The names resolve because the fixture's SetUp points the resource folder at the images made
    // by the build.
    EXPECT_EQ(toggle->currentImage(), UIImage::named(ToggleSwitchSubhowl::normalImageName));
    tap(*toggle, {30, 15});
    EXPECT_EQ(toggle->currentImage(), UIImage::named(ToggleSwitchSubhowl::selectedImageName));
    EXPECT_TRUE(toggle->clipsToBounds());
}

TEST_F(Buttons, RotatableLabelTurnsClockwiseAndReadsBackZero) {
    auto label = place(std::make_shared<RotatableLabel>(CGRect(100, 100, 100, 20)));
    label->setRotation(90);
    EXPECT_EQ(label->rotation(), 0);
    // The angle is in degrees. For 90 the matrix has cosine 0 in a and d, sine 1 in b and -1 in c;
    // the small tolerance covers the rounding of the cosine, which is not exactly 0 in floating
    // point.
    const CGAffineTransform t = label->transform();
    EXPECT_NEAR(t.a, 0, 1e-12);
    EXPECT_NEAR(t.b, 1, 1e-12);
    EXPECT_NEAR(t.c, -1, 1e-12);
    EXPECT_NEAR(t.d, 0, 1e-12);
    // A quarter turn clockwise on screen: the label's left end is now at the top.
    const CGPoint leftEnd = label->convert(CGPoint{5, 10}, nullptr);
    // The label's centre is at (150, 110) and the point (5, 10) lies 45 to the left of it. Turned
    // clockwise, it lies 45 above, at (150, 65).
    EXPECT_NEAR(leftEnd.x, 150, 1e-9);
    EXPECT_NEAR(leftEnd.y, 110 - 45, 1e-9);
    // The frame is the box around the turned label, so 100 by 20 becomes 20 by 100.
    EXPECT_NEAR(label->frame().width(), 20, 1e-9);
    EXPECT_NEAR(label->frame().height(), 100, 1e-9);
}

TEST_F(Buttons, Pictures) {
    ControlRenders::ContactSheet sheet;
    const std::pair<const char*, std::function<Control()>> kinds[] = {
        {"SynthUIButton", platformButton<SynthUIButton>}, {"OscToggleButton", platformButton<OscToggleButton>},
        {"PresetUIButton", platformButton<PresetUIButton>}, {"NavButton", platformButton<NavButton>},
        {"RadioButton", platformButton<RadioButton>}, {"ToggleSwitchSubhowl", platformButton<ToggleSwitchSubhowl>},
        {"SequencerNoteButton", drawnControl<SequencerNoteButton>}, {"ToggleButton", drawnControl<ToggleButton>},
        {"LedButton", drawnControl<LedButton>}, {"MIDIButton", drawnControl<MIDIButton>},
        {"TopUIButton", drawnControl<TopUIButton>}, {"ArpButton", drawnControl<ArpButton>},
        {"ToggleSwitch", toggleSwitch},
    };
    for (const auto& [name, make] : kinds) {
        // Carries the render from the pass without a touch to the pass with one, so 0 must come
        // before 1 in the loop below.
        std::shared_ptr<UIImage> untouched;
        for (int touches : {0, 1}) {
            // A fresh control for each state, so the touched picture owes nothing to the pass
            // before.
            Control control = make();
            place(control.view);
            // Titles as a storyboard would give them; the switch shows only its images.
            if (auto button = std::dynamic_pointer_cast<UIButton>(control.view);
                button && !std::dynamic_pointer_cast<ToggleSwitchSubhowl>(button))
                button->setTitle(std::string(name).substr(0, 9));
            if (auto radio = std::dynamic_pointer_cast<RadioButton>(control.view)) {
                // This control is placed directly and not loaded from a scene, so it has to be
                // woken by hand to get its look.
                radio->awakeFromNib();
                radio->setSelected(false);
            }
            if (auto label = std::dynamic_pointer_cast<UILabel>(control.view)) label->setText("step");
            if (touches) tap(*control.view, {35, 17});
            advance(1);
            const auto image = ControlRenders::render(*control.view);
            sheet.add(touches, std::string(name) + (touches ? " on" : " off"), image);
            // A touch shows: every kind but the two momentary ones looks switched on.
            const bool momentary = std::string(name) == "PresetUIButton" || std::string(name) == "TopUIButton";
            if (touches) {
                // Checks both ways: a latching control must look different after the touch, and a
                // momentary one must look the same again.
                EXPECT_EQ(KitRenders::difference(*untouched, *image).largest > 0.05, !momentary) << name;
            }
            untouched = image;
            control.view->removeFromSuperview();
        }
    }
    auto filter = place(std::make_shared<FilterToggleButton>(NSCoder(CGRect(100, 100, 140, 34))));
    std::shared_ptr<UIImage> previousTitle;
    for (int i = 0; i < 4; ++i) {
        // Sets the title from the current value at once, without draining the main queue. The tap
        // at the end of each pass moves the value on, so the passes draw values 0, 1, 2 and 3.
        filter->updateTitle();
        const auto image = ControlRenders::render(*filter);
        sheet.add(2, "FilterToggleButton " + std::to_string(i), image);
        // The first pass has nothing to compare with. From the second on, each title must differ
        // clearly from the one before.
        if (previousTitle) {
            EXPECT_GT(KitRenders::difference(*previousTitle, *image).largest, 0.3) << "title " << i;
        }
        previousTitle = image;
        tap(*filter, {35, 17});
        advance(1);
    }
    auto frameView = std::make_shared<ControlFrame>(NSCoder(CGRect(0, 0, 120, 60)));
    frameView->setBackgroundColor(UIColor::white(0.85, 1));  // the faint frame shows on a light ground
    sheet.add(2, "ControlFrame", ControlRenders::render(*frameView));
    auto rotated = std::make_shared<RotatableLabel>(CGRect(0, 0, 60, 20));
    rotated->setText("turned");
    rotated->setTextColor(UIColor::white());
    auto holder = std::make_shared<UIView>(CGRect(0, 0, 60, 60));
    holder->addSubview(rotated);
    // The turn is about the centre, so centring the 60 by 20 label in the 60 by 60 holder lets it
    // fit as 20 by 60 once turned.
    rotated->setCenter({30, 30});
    rotated->setRotation(90);
    const auto turned = ControlRenders::render(*holder);
    sheet.add(2, "RotatableLabel 90", turned);
    // The text runs down the picture.
    const CGRect text =
        KitRenders::inkBounds(*turned, CGRect(0, 0, 120, 120), [](const CGColor& p) { return p.alpha > 0.5; });
    // Measured in pixels: the holder's 60 points at scale 2 give the 120 by 120 area searched.
    // Unturned text would be wider than tall and fail.
    EXPECT_GT(text.height(), 2 * text.width());
    sheet.write("buttons");
}

}  // namespace
