// The pad, the slider, the three pickers and the level meter under fingers and on the test clock: values from
// touch heights and positions, what each reports and when, the pad's reset animation and the ends of touches the
// system takes away.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include "../ControlScene.h"
#include "../Drawing Kits/KitRenders.h"
#include "ArpDirectionButton.h"
#include "FilterWavePicker.h"
#include "LFOWavePicker.h"
#include "SXVerticalPad.h"
#include "VUMeter.h"
#include "VUMeterStyleKit.h"
#include "VerticalSlider.h"

namespace {

using Completion = std::tuple<double, bool, bool>;

// Every pad a test makes through storyboardPad reports into the two vectors here, so a test can
// tell from their contents what came and in which order. The callbacks hold a plain pointer to the
// fixture and append to its members, so they must not run after the fixture is gone.
class Pads : public ControlScene {
protected:
    // Built through NSCoder, the way a storyboard loads it, which gives the pad its marker view; a
    // pad made from a bare frame has none. The default height of 200 makes values easy to follow:
    // in the range 0 to 1 a touch at y gives 1 - y / 200.
    std::shared_ptr<SXVerticalPad> storyboardPad(CGRect frame = CGRect(100, 100, 60, 200)) {
        auto pad = place(std::make_shared<SXVerticalPad>(NSCoder(frame)));
        pad->setCallback([this](double v) { reports.push_back(v); });
        pad->setCompletionHandler([this](double v, bool a, bool b) { completions.emplace_back(v, a, b); });
        return pad;
    }
    // Clears the list after comparing, so each call covers just the reports since the one before.
    // A wrong count returns from this helper early and leaves the list as it is, so later checks
    // in the same test then fail as well.
    void expectReports(const std::vector<double>& want) {
        ASSERT_EQ(reports.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(reports[i], want[i], 1e-9) << i;
        reports.clear();
    }
    std::vector<double> reports;
    std::vector<Completion> completions;
};

// A value runs from the range's top at y 0 to its bottom at the pad's full height. In -1 to 1 a
// touch at 50 of 200 gives 1 - 2 * 50 / 200 = 0.5. The second report is 0.001 above the first,
// even at the top edge, where it goes past the range to 1.001.
TEST_F(Pads, TouchDownReportsTwiceAndTheMarkerFollows) {
    struct Case {
        const char* name;
        ClosedRange<double> range;
        CGFloat touchY;
        std::vector<double> reports;
    } cases[] = {
        {"top edge", {0, 1}, 0, {1, 1.001}},
        {"bottom edge", {0, 1}, 200, {0, 0.001}},
        {"middle", {0, 1}, 100, {0.5, 0.501}},
        {"above the pad is the top", {0, 1}, -30, {1, 1.001}},
        {"a bend range", {-1, 1}, 50, {0.5, 0.501}},
    };
    auto pad = storyboardPad();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One pad serves all the cases, so the range has to be set before the touch that is
        // converted with it.
        pad->setVerticalRange(c.range);
        pad->setVerticalValueFromTouch(c.touchY, true);
        expectReports(c.reports);
        // The marker is placed from the raw touch height plus 6 and not from the limited value:
        // the touch at -30 puts its centre at -24 although the value stays 1. The 30 is half of
        // the pad's width.
        EXPECT_EQ(pad->touchPointView()->center(), (CGPoint{30, c.touchY + 6}));  // also where the value is limited
    }
}

TEST_F(Pads, AFingerDownMovedAndLifted) {
    auto pad = storyboardPad();
    down(*pad, 1, {30, 100});
    expectReports({0.5, 0.501});
    move(*pad, 1, {30, -10});  // above the pad: not reported
    move(*pad, 1, {30, 200});  // on the bottom edge: not inside either
    // Moves to -10 and to 200 must leave the list empty. The pad covers heights from 0 up to but
    // not including 200, so its bottom edge already counts as outside.
    expectReports({});
    move(*pad, 1, {30, 50});
    // A move brings one report, without the extra one a touch-down makes: 1 - 50 / 200 = 0.75.
    expectReports({0.75});
    EXPECT_TRUE(completions.empty());
    up(1);
    // The lift hands over the last value taken from inside the pad. The last flag tells the
    // endings apart: false here and for a cancelled touch, true when a reset has run to its end.
    EXPECT_EQ(completions, (std::vector<Completion>{{0.75, true, false}}));
}

TEST_F(Pads, ACancelledTouchEndsLikeALift) {
    auto pad = storyboardPad();
    pad->setVerticalRange({-1, 1});
    down(*pad, 1, {30, 20});
    cancel({1});
    ASSERT_EQ(completions.size(), 1u);
    // With no move in between, the value is the touch-down's: 1 - 2 * 20 / 200 = 0.8. It is not
    // 0.801, so the raised second report is not what the pad keeps.
    EXPECT_NEAR(std::get<0>(completions[0]), 0.8, 1e-9);
    EXPECT_TRUE(std::get<1>(completions[0]));
    EXPECT_FALSE(std::get<2>(completions[0]));
}

TEST_F(Pads, ResetAnimatesThenCompletesOnce) {
    auto pad = storyboardPad();
    // Puts the value at 1 - 20 / 200 = 0.9, away from the 0.5 it is about to be reset to, so the
    // change can be seen.
    pad->setVerticalValueFromTouch(20, true);
    pad->resetToPosition(0.5, 0.5);
    advance(0.04);
    EXPECT_TRUE(completions.empty());
    // 0.04 seconds in, the animation is still running and the value has not moved from 0.9: it
    // changes when the animation completes, not gradually.
    EXPECT_NEAR(pad->verticalValue(), 0.9, 1e-9);
    // Brings the clock to 0.07 seconds in all, past the end of the animation.
    advance(0.03);
    EXPECT_EQ(completions, (std::vector<Completion>{{0.5, true, true}}));
    EXPECT_EQ(pad->verticalValue(), 0.5);
    EXPECT_EQ(pad->y(), 0.5);
    // The marker shown on screen has arrived where a touch for 0.5 would put it: 100 for half of
    // the height, plus 6.
    EXPECT_EQ(pad->touchPointView()->presentationCenter(), (CGPoint{30, 106}));
    // A full second more must not bring a second completion.
    advance(1);
    EXPECT_EQ(completions.size(), 1u);

    // A pad gone before the animation ends completes nothing.
    pad->resetToPosition(0.5, 0);
    pad->removeFromSuperview();
    // Drops the test's own reference after the superview's, while the second reset is still
    // pending. The count stays at the 1 left by the first reset.
    pad.reset();
    advance(1);
    EXPECT_EQ(completions.size(), 1u);
}

TEST_F(Pads, ValueSetFromOutsideIsLimitedAndBadSizesGiveNoValue) {
    auto pad = storyboardPad();
    // In the range 0 to 1 a value of 2 is cut to 1, and y, the value's place within the range,
    // becomes 1 too.
    pad->setVerticalValue(2);
    EXPECT_EQ(pad->verticalValue(), 1);
    EXPECT_EQ(pad->y(), 1);
    pad->setVerticalRange({0, 4});  // y follows the range, the value is not limited again
    // The value stays 1, and its place in 0 to 4 is 1 / 4 = 0.25.
    EXPECT_EQ(pad->y(), 0.25);

    // A pad of no height computes nothing; a pad made in code has no marker but reports.
    auto flat = storyboardPad(CGRect(300, 100, 60, 0));
    // With a height of 0 the touch has nothing to be divided by, so no value may be computed and
    // no report sent.
    flat->setVerticalValueFromTouch(0, true);
    expectReports({});
    auto coded = place(std::make_shared<SXVerticalPad>(CGRect(400, 100, 60, 100)));
    coded->setCallback([this](double v) { reports.push_back(v); });
    EXPECT_FALSE(coded->touchPointView());
    coded->setVerticalValueFromTouch(25, false);
    // Passing false brings a single report, where the touch-down cases passing true got two. The
    // value is 1 - 25 / 100 = 0.75.
    expectReports({0.75});
}

// MARK: Slider

class Sliders : public ControlScene {
protected:
    // At the default height of 160 the thumb's centre travels from 20 to 140, which leaves 120
    // points between the margins. Like the pads, the sliders report into the fixture's vector.
    std::shared_ptr<VerticalSlider> storyboardSlider(CGFloat height = 160) {
        auto slider = placeFromScene(std::make_shared<VerticalSlider>(NSCoder(CGRect(100, 100, 42, height))));
        slider->setCallback([this](double v) { reports.push_back(v); });
        return slider;
    }
    std::vector<double> reports;
};

// The value is (140 - y) / 120, held between 0 and 1, and the report spreads it over -12 to 12. At
// y 110 that is 30 / 120 = 0.25 and 24 * 0.25 - 12 = -6. Heights 0 and 159 lie in the margins and
// give the same as 20 and 140.
TEST_F(Sliders, TheThumbFollowsTheFingerBetweenItsMargins) {
    struct Case {
        CGFloat y;
        double currentValue, report;
    } cases[] = {{20, 1, 12}, {140, 0, -12}, {80, 0.5, 0}, {0, 1, 12}, {159, 0, -12}, {110, 0.25, -6}};
    auto slider = storyboardSlider();
    EXPECT_EQ(slider->barLength(), 120);
    down(*slider, 1, {20, 10});  // on the thumb, at the top after loading
    EXPECT_TRUE(slider->isSliding());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        // Cleared for each case, so that exactly one report per move can be required.
        reports.clear();
        move(*slider, 1, {20, c.y});
        EXPECT_DOUBLE_EQ(slider->currentValue(), c.currentValue);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NEAR(reports[0], c.report, 1e-9);
        // Turns the value back into a height, which ties the drawn thumb to the value also where
        // the finger has gone past a margin.
        EXPECT_NEAR(slider->sliderY() + 14, 140 - c.currentValue * 120, 1e-9);  // the thumb's centre
    }
    up(1);
    EXPECT_FALSE(slider->isSliding());
}

// A touch starts a slide only when it lands on the thumb and the bar has some length. At 40 points
// high the two margins of 20 use up everything.
TEST_F(Sliders, NoSlideWithoutTheThumbOrRoom) {
    struct Case {
        const char* name;
        // A function and not a slider, so each case gets a fresh one, with its thumb still where
        // loading put it.
        std::function<std::shared_ptr<VerticalSlider>()> make;
        CGPoint downAt;
        bool cancelFirst;
    };
    const Case cases[] = {
        {"a touch beside the thumb", [&] { return storyboardSlider(); }, {20, 100}, false},
        {"a slider made in code has no thumb yet",
         [&] { return place(std::make_shared<VerticalSlider>(CGRect(100, 100, 42, 160))); }, {20, 10}, false},
        {"a slider 40 points high has no travel", [&] { return storyboardSlider(40); }, {20, 10}, false},
        {"after a cancelled slide, a touch beside the thumb", [&] { return storyboardSlider(); }, {20, 100}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto slider = c.make();
        // The slider made in code has not been given a callback by storyboardSlider, so without
        // this line its case would pass whatever it reported.
        slider->setCallback([this](double v) { reports.push_back(v); });
        if (c.cancelFirst) {
            down(*slider, 1, {20, 10});
            cancel({1});
        }
        // Drops whatever the cancelled slide may have reported; what follows concerns the second
        // touch alone.
        reports.clear();
        down(*slider, 1, c.downAt);
        // If a slide were under way, this move would report and set the value to (140 - 30) / 120,
        // about 0.92.
        move(*slider, 1, {20, 30});
        up(1);
        EXPECT_TRUE(reports.empty());
        // A new slider holds 0.5 although its thumb is drawn at the top, and a touch that starts
        // no slide leaves that value alone.
        EXPECT_EQ(slider->currentValue(), 0.5);
        // The next case puts its slider in the same place, so this one has to be gone by then.
        slider->removeFromSuperview();
    }
}

// MARK: Pickers and meter

class Pickers : public ControlScene {};

// The LFO zones are 25 points wide and include their left edge: 24.9 gives 0 and 25 gives 1. The
// arp picker's are not exact thirds of 109, which would put 35 in the first zone: 35 to 70 is the
// middle one and 71 is already the last.
TEST_F(Pickers, ZonesAcross) {
    struct Case {
        const char* name;
        CGFloat x;
        double arpDirection, lfo;  // 109-point arp picker with 35-point zones; 100-point LFO picker
    } cases[] = {{"left edge", 0, 0, 0},     {"just left of 25", 24.9, 0, 0}, {"25", 25, 0, 1},
                 {"just left of 35", 34.9, 0, 1}, {"35", 35, 1, 1},       {"50", 50, 1, 2},
                 {"70", 70, 1, 2},           {"71", 71, 2, 2},            {"75", 75, 2, 3},
                 {"99", 99, 2, 3}};
    auto arp = place(std::make_shared<ArpDirectionButton>(NSCoder(CGRect(100, 100, 109, 37))));
    auto lfo = place(std::make_shared<LFOWavePicker>(NSCoder(CGRect(100, 200, 100, 40))));
    std::vector<double> arpReports, lfoReports;
    arp->setCallback([&](double v) { arpReports.push_back(v); });
    lfo->setCallback([&](double v) { lfoReports.push_back(v); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        arpReports.clear();
        lfoReports.clear();
        tap(*arp, {c.x, 18});
        tap(*lfo, {c.x, 20});
        EXPECT_EQ(arpReports, std::vector<double>{c.arpDirection});
        EXPECT_EQ(lfoReports, std::vector<double>{c.lfo});
    }
}

// Touching a zone chooses its number, and touching the zone already chosen goes back to 0. With 2
// chosen, a touch at 50 gives 0, while with 1 chosen, a touch at 34 gives 2.
TEST_F(Pickers, FilterZonesDownToggle) {
    struct Case {
        double before;
        CGFloat y;
        double after;
    } cases[] = {
        {0, 10, 1}, {1, 10, 0}, {3, 10, 1},   // top third
        {0, 50, 2}, {2, 50, 0}, {1, 34, 2},   // middle third
        {0, 80, 3}, {3, 80, 0}, {2, 68, 3},   // bottom third
        {2, 66.5, 0}, {0, 66.5, 0},           // the gap between middle and bottom clears
        {3, 99.5, 0}, {0, 99.5, 0},           // so does the bottom hundredth
    };
    auto picker = place(std::make_shared<FilterWavePicker>(NSCoder(CGRect(100, 100, 42, 100))));
    std::vector<double> reports;
    picker->setCallback([&](double v) { reports.push_back(v); });
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " touched at " << c.y);
        picker->setValue(c.before);
        // Cleared after the starting value is set, so that only the tap's report is compared.
        reports.clear();
        tap(*picker, {20, c.y});
        EXPECT_EQ(reports, std::vector<double>{c.after});
    }
}

// The control's picture must match, pixel for pixel, one drawn straight from the style kit with
// the same bounds and value. That shows the control passes its value on unchanged.
TEST_F(Pickers, MeterDrawsItsValue) {
    const CGRect bounds(0, 0, 30, 110);
    auto meter = std::make_shared<VUMeter>(CGRect(0, 0, 30, 110));
    for (float value : {0.0f, 0.125f, 0.51f, 1.0f}) {
        SCOPED_TRACE(value);
        meter->setValue(value);
        const auto shown = ControlRenders::render(*meter);
        const auto kit = RenderProbe::render(bounds.size, 2, [&](CGContext&) {
            VUMeterStyleKit::drawVUMeter(bounds, ResizingBehavior::uniformFit, value);
        });
        EXPECT_EQ(KitRenders::difference(*shown, *kit).largest, 0);
    }
    meter->setValue(0);
    const auto dark = ControlRenders::render(*meter);
    meter->setValue(1);
    // Two blank pictures would also match above. Comparing an empty meter with a full one proves
    // that the value changes what is drawn.
    EXPECT_GT(KitRenders::difference(*dark, *ControlRenders::render(*meter)).mean, 0.01);
}

// Each picture is compared with the one for the value before it and added to a contact sheet, with
// one row per control. The checks do not stop the test, so the sheet is written also when some of
// them fail.
TEST_F(Pickers, Pictures) {
    ControlRenders::ContactSheet sheet;
    // Each value shows: the marker higher, the thumb moved, the meter lit further than at the value before.
    std::shared_ptr<UIImage> padBefore, sliderBefore, meterBefore;
    // Finds the topmost pixel whose red differs from the 0.12 background by more than 0.05.
    // Heights count downwards, so a higher marker gives a smaller number.
    auto markerTop = [](const UIImage& image) {  // the marker is all that is not the pad's grey
        return KitRenders::inkBounds(image, CGRect(0, 0, image.cgImage()->width(), image.cgImage()->height()),
                                     [](const CGColor& p) { return std::abs(p.red - 0.12) > 0.05; })
            .minY();
    };
    for (double v : {0.0, 0.35, 0.51, 1.0}) {
        SCOPED_TRACE(v);
        const std::string label = std::to_string(v).substr(0, 4);
        auto pad = std::make_shared<SXVerticalPad>(NSCoder(CGRect(0, 0, 60, 160)));
        pad->setBackgroundColor(UIColor::white(0.12, 1));
        // The way back from value to touch height: 0.35 gives 160 * 0.65 = 104.
        pad->setVerticalValueFromTouch(CGFloat(160 * (1 - v)), false);
        const auto padShown = ControlRenders::render(*pad);
        sheet.add(0, "pad " + label, padShown);

        auto slider = placeFromScene(std::make_shared<VerticalSlider>(NSCoder(CGRect(100, 100, 42, 160))));
        down(*slider, 1, {20, 10});
        // Undoes the slider's own formula: 0.35 gives 140 - 42 = 98, the height at which the thumb
        // stands for 0.35.
        move(*slider, 1, {20, CGFloat(140 - v * 120)});
        up(1);
        const auto sliderShown = ControlRenders::render(*slider);
        sheet.add(1, "slider " + label, sliderShown);
        slider->removeFromSuperview();

        auto meter = std::make_shared<VUMeter>(CGRect(0, 0, 30, 110));
        meter->setValue(float(v));
        const auto meterShown = ControlRenders::render(*meter);
        sheet.add(2, "meter " + label, meterShown);

        // The first value has no picture before it to be compared with.
        if (padBefore) {
            EXPECT_LT(markerTop(*padShown), markerTop(*padBefore)) << "the pad's marker";
            EXPECT_GT(KitRenders::difference(*sliderBefore, *sliderShown).largest, 0.1) << "the slider's thumb";
            EXPECT_GT(KitRenders::difference(*meterBefore, *meterShown).largest, 0.1) << "the meter";
        }
        padBefore = padShown, sliderBefore = sliderShown, meterBefore = meterShown;
    }
    // Each picker's choice shows differently.
    std::shared_ptr<UIImage> lfoBefore, filterBefore, arpBefore;
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        auto lfo = std::make_shared<LFOWavePicker>(CGRect(0, 0, 160, 40));
        lfo->setValue(v);
        const auto lfoShown = ControlRenders::render(*lfo);
        sheet.add(3, "LFO " + std::to_string(v), lfoShown);
        auto filter = std::make_shared<FilterWavePicker>(CGRect(0, 0, 42, 165));
        filter->setValue(v);
        const auto filterShown = ControlRenders::render(*filter);
        sheet.add(4, "filter " + std::to_string(v), filterShown);
        if (v > 0) {
            EXPECT_GT(KitRenders::difference(*lfoBefore, *lfoShown).largest, 0.1) << "LFO";
            EXPECT_GT(KitRenders::difference(*filterBefore, *filterShown).largest, 0.1) << "filter";
        }
        lfoBefore = lfoShown, filterBefore = filterShown;
        // The arp picker has three choices, 0 to 2, while the other two have four.
        if (v < 3) {
            auto arp = std::make_shared<ArpDirectionButton>(CGRect(0, 0, 109, 37));
            arp->setValue(v);
            const auto arpShown = ControlRenders::render(*arp);
            sheet.add(5, "arp " + std::to_string(v), arpShown);
            if (v > 0) {
                EXPECT_GT(KitRenders::difference(*arpBefore, *arpShown).largest, 0.1) << "arp";
            }
            arpBefore = arpShown;
        }
    }
    sheet.write("pads_sliders_pickers_meters");
}

}  // namespace
