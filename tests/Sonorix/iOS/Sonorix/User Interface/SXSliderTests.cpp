/*
 * Checks a slider from touch to value, from value to pixels, and in the order of its callbacks.
 * Touches go through the fixture's window, the callbacks record what they hear in two lists, and
 * rendered images are probed at chosen points. The lists keep growing for as long as a test runs,
 * so a test that compares them afresh clears them first. Tests that make several sliders take the
 * old one out of the window before placing the next.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "NSString.h"
#include "OSLog.h"
#include "RenderProbe.h"
#include "SXSlider.h"
#include "SonorixUIFixture.h"

using namespace SonorixUI;

namespace {

const CGColor kRed{1, 0, 0, 1};

// Scans row by row and stops at the first match. Edges are cut down to whole pixels and the right
// and bottom ones are left out, so an empty area gives false.
bool anyPixel(const UIImage& image, CGRect area, const std::function<bool(const CGColor&)>& wanted) {
    for (int y = int(area.minY()); y < int(area.maxY()); ++y)
        for (int x = int(area.minX()); x < int(area.maxX()); ++x)
            if (wanted(RenderProbe::pixel(image, x, y))) return true;
    return false;
}

// Needs all three channels to be high, so neither the red of the indicator nor the 0.7 grey of the
// track counts as text.
bool isWhiteText(const CGColor& c) { return c.alpha > 0.5 && c.red > 0.8 && c.green > 0.8 && c.blue > 0.8; }

}  // namespace

class SXSliderTests : public SonorixUIFixture {
protected:
    // Places a 200 × 100 slider with value 0 in the window and wires its callbacks to the lists
    // below. They capture the fixture, which therefore has to outlive the slider's use.
    std::shared_ptr<SXSlider> slider(ClosedRange<double> range = {0, 1}, double taper = 1) {
        auto s = place(std::make_shared<SXSlider>("Cutoff", 0, range, taper, "%0.3f", UIColor::red(),
                                                  CGRect(0, 0, 200, 100), [this](double v) {
                                                      values.push_back(v);
                                                      order.push_back("value");
                                                  }));
        s->setTouchBeganCallback([this] { order.push_back("began"); });
        s->setTouchEndedCallback([this] { order.push_back("ended"); });
        s->setTouchCancelledCallback([this] { order.push_back("cancelled"); });
        return s;
    }
    // Holds the numbers passed to the value callback, while the other list holds the names of the
    // callbacks in the order they ran.
    std::vector<double> values;
    std::vector<std::string> order;
};

TEST_F(SXSliderTests, ATouchSetsTheValueFromItsPosition) {
    struct Case {
        SXSliderStyle style;
        ClosedRange<double> range;
        double taper;
        std::vector<double> discrete;
        CGFloat x;
        double val, value;
    };
    const double m = 11.5;  // (20-point tab + 3-point border) / 2
    // With margin m and width 200 the position is (x − m) / (200 − m), held within 0 to 1. For x =
    // 105.75 that is 94.25 / 188.5 = 0.5. Range 10 to 20 with taper 2 squares the position: 10 +
    // 10 × 0.25 = 12.5. Among 0, 0.3 and 1, the nearest to 0.5 is 0.3.
    const Case cases[] = {
        {SXSliderStyle::tabIndicator, {0, 1}, 1, {}, m, 0, 0},
        {SXSliderStyle::tabIndicator, {0, 1}, 1, {}, 0, 0, 0},
        {SXSliderStyle::tabIndicator, {0, 1}, 1, {}, 105.75, 0.5, 0.5},
        {SXSliderStyle::tabIndicator, {0, 1}, 1, {}, 200 - m, (200 - 2 * m) / (200 - m), (200 - 2 * m) / (200 - m)},
        {SXSliderStyle::tabIndicator, {0, 1}, 1, {}, 200, 1, 1},
        {SXSliderStyle::tabIndicator, {0, 1}, 1, {}, 250, 1, 1},
        {SXSliderStyle::tabIndicator, {10, 20}, 2, {}, 105.75, 0.5, 12.5},
        {SXSliderStyle::tabIndicator, {0, 1}, 1, {0, 0.3, 1}, 105.75, 0.3, 0.3},
        // Never drawn, a round indicator has no width: the margin is half the border.
        {SXSliderStyle::roundIndicator, {0, 1}, 1, {}, 1.5, 0, 0},
        {SXSliderStyle::roundIndicator, {0, 1}, 1, {}, 100.75, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        auto s = slider(c.range, c.taper);
        s->setSliderStyle(c.style);
        s->setDiscreteValues(c.discrete);
        values.clear();
        // The touch lands at 100 and then moves to the case's x, so two values are reported: one
        // for the landing, one for the move.
        auto touch = window->touchDown({100, 50});
        window->touchMove(touch, {c.x, 50});
        EXPECT_DOUBLE_EQ(s->val(), c.val) << c.x;
        EXPECT_DOUBLE_EQ(s->value(), c.value) << c.x;
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(values.back(), s->value());  // the callback hears the value the rules left
        EXPECT_EQ(s->lastTouch(), (CGPoint{c.x, 50}));
        window->touchUp(touch, {c.x, 50});
        s->removeFromSuperview();
    }
}

TEST_F(SXSliderTests, TrackIndicatorAndValueFillFollowTheValue) {
    auto s = slider();
    // A font size at which the name is 20 points high leaves the track 100 − 25 − 5 = 70.
    const CGFloat perPoint = NSString("Cutoff")
                                 .boundingRect({10000, std::numeric_limits<CGFloat>::max()},
                                               NSStringDrawingOptions::usesLineFragmentOrigin,
                                               {UIFont::systemFont(100), std::nullopt, std::nullopt})
                                 .height() /
                             100;
    s->setFontSize(20 / perPoint);
    // Laying red at 0.6 over grey 0.7 gives 0.6 + 0.4 × 0.7 = 0.88 for red and 0.4 × 0.7 = 0.28
    // for green and blue.
    const CGColor track{0.7, 0.7, 0.7, 1}, fill{0.88, 0.28, 0.28, 1};  // red at 0.6 over the track
    struct Case {
        double value;
        std::vector<std::pair<CGPoint, CGColor>> probes;
    };
    // The indicator is probed at the left end, the middle and the right end; the fill must lie to
    // its left and bare track to its right.
    const Case cases[] = {
        {0, {{{11, 30}, kRed}, {{100, 30}, track}}},
        {0.5, {{{100, 30}, kRed}, {{50, 30}, fill}, {{150, 30}, track}}},
        {1, {{{188, 30}, kRed}, {{100, 30}, fill}}},
    };
    for (const Case& c : cases) {
        s->setValue(c.value);
        const auto image = RenderProbe::render(*s);
        EXPECT_NEAR(s->sliderHeight(), 70, 0.01);
        for (const auto& [p, colour] : c.probes)
            EXPECT_TRUE(RenderProbe::near(RenderProbe::pixel(*image, int(p.x), int(p.y)), colour))
                << c.value << " at " << p.x;
    }
    // Each slider takes a palette colour although it is given one: this one took entry 1.
    EXPECT_TRUE(RenderProbe::near(SXStylist::sharedInstance().nextColor().cgColor(), {244 / 255.0, 96 / 255.0, 54 / 255.0, 1}));
}

TEST_F(SXSliderTests, TheValueShowsBesideTheNameOrInABubbleWhileDragging) {
    struct Case {
        bool bubble, dragging, bubbleShown, textShown;
    };
    const Case cases[] = {
        {false, false, false, true},
        {false, true, false, true},
        {true, true, true, false},
        {true, false, false, false},
    };
    for (const Case& c : cases) {
        auto s = slider();
        s->setShowsValueBubble(c.bubble);
        auto touch = window->touchDown({105.75, 50});
        // Lifting the touch before the render gives the cases without a drag; in the others it
        // stays down until the checks are done.
        if (!c.dragging) window->touchUp(touch, {105.75, 50});
        const auto image = RenderProbe::render(*s);
        // The bubble is wider than the tab: its red margin shows left of the indicator and of the text, near the
        // top, inside the view.
        EXPECT_EQ(RenderProbe::near(RenderProbe::pixel(*image, 81, 10), kRed), c.bubbleShown) << c.bubble << c.dragging;
        // The name's line, below the track's outline.
        const CGFloat line = s->sliderHeight() + 8;
        // Looks at the right-hand part of the name's line, where the value is written when no
        // bubble setting is on.
        EXPECT_EQ(anyPixel(*image, CGRect(150, line, 45, 20), isWhiteText), c.textShown) << c.bubble << c.dragging;
        if (c.dragging) window->touchUp(touch, {105.75, 50});
        s->removeFromSuperview();
    }
}

TEST_F(SXSliderTests, CallbacksComeInOrderAndACancelOnlyReportsItself) {
    auto s = slider();
    s->setShowsValueBubble(true);
    auto touch = window->touchDown({105.75, 50});
    window->touchUp(touch, {105.75, 50});
    // The value is reported before the touch is announced as begun, so a began callback can
    // already read the new value.
    EXPECT_EQ(order, (std::vector<std::string>{"value", "began", "ended"}));

    order.clear();
    // A cancel runs its own callback in place of the ended one and leaves the dragging flag set.
    window->cancelTouches({window->touchDown({105.75, 50})});
    EXPECT_EQ(order, (std::vector<std::string>{"value", "began", "cancelled"}));
    EXPECT_TRUE(s->isDragging());
    // Still dragging as far as the slider knows: the bubble stays.
    EXPECT_TRUE(RenderProbe::near(RenderProbe::pixel(*RenderProbe::render(*s), 81, 10), kRed));

    // Capturing starts just before the direct draw, so the single entry expected below belongs to
    // that call. Without a graphics context the slider logs a message and returns.
    OSLogCapture capture;
    s->draw(s->bounds());  // outside any drawing
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].text.find("No current graphics context"), std::string::npos);
}
