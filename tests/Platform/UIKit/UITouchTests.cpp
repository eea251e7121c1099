/*
 * Sends touches through a window by point and checks which view, control, controller or recogniser
 * gets them, in which order and with which locations. The window hit-tests where a touch begins
 * and keeps it with the view found there until it ends or is cancelled; recording views log their
 * calls, while recognisers and controls answer through callbacks that fill locals of the test. A
 * touch returned by touchDown must be passed on to the moves and the lift that belong to it.
 * Double taps depend on the clock, so their test advances it between gestures.
 */
#include <gtest/gtest.h>

#include <vector>

#include "UIButton.h"
#include "UIControl.h"
#include "UIDarkStyle.h"
#include "UIEvent.h"
#include "UISceneFixture.h"
#include "UITapGestureRecognizer.h"
#include "UITouch.h"

namespace {

// Records what reaches it, with locations in its own coordinates.
class TouchRecorder : public UIView {
public:
    using UIView::UIView;
    struct Call {
        std::string what;
        size_t count;
        CGPoint location;
        CGPoint previous;
        // All touches of the event, resting ones included, where count is only those handed to
        // this call; 0 when there is no event.
        size_t eventTouches;
    };
    void touchesBegan(const UITouchSet& t, UIEvent* e) override { record("began", t, e); }
    void touchesMoved(const UITouchSet& t, UIEvent* e) override { record("moved", t, e); }
    void touchesEnded(const UITouchSet& t, UIEvent* e) override { record("ended", t, e); }
    void touchesCancelled(const UITouchSet& t, UIEvent* e) override {
        record("cancelled", t, e);
        for (const auto& touch : t) cancelledPhase = touch->phase();
        if (e)
            for (const auto& touch : e->allTouches())
                if (t.contains(touch)) eventShowsCancelled = touch->phase() == UITouchPhase::cancelled;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c.what);
        return out;
    }
    std::vector<Call> calls;
    UITouchPhase cancelledPhase = UITouchPhase::began;
    bool eventShowsCancelled = false;

private:
    // Takes the set to hold at least one touch, since it reads the first; for a set of several,
    // the locations are those of that one alone.
    void record(const char* what, const UITouchSet& t, UIEvent* e) {
        const auto& first = *t.begin();
        calls.push_back({what, t.size(), first->location(this), first->previousLocation(this), e ? e->allTouches().size() : 0});
    }
};

using UITouchTests = UISceneFixture;

TEST_F(UITouchTests, HitTestingFindsTheDeepestInteractiveViewAndPassesOverlaysThrough) {
    auto knob = std::make_shared<TouchRecorder>(CGRect(100, 100, 200, 200));
    rootView()->addSubview(knob);
    // A hotspot overlay on the knob and a hidden panel on top of everything take no touches.
    auto hotspot = std::make_shared<UIView>(CGRect(50, 50, 100, 100));
    hotspot->setUserInteractionEnabled(false);
    knob->addSubview(hotspot);
    auto hidden = std::make_shared<TouchRecorder>(CGRect(0, 0, 800, 600));
    hidden->setHidden(true);
    rootView()->addSubview(hidden);
    auto inner = std::make_shared<TouchRecorder>(CGRect(0, 0, 40, 40));
    knob->addSubview(inner);

    // The hotspot covers 150 to 250 of the window and inner 100 to 140, both within the knob's 100
    // to 300; (200, 200) meets the first, (110, 110) the second.
    struct Case { CGPoint at; UIView* expected; };
    const Case cases[] = {
        {{200, 200}, knob.get()},          // through the non-interactive hotspot
        {{110, 110}, inner.get()},         // the deepest view
        {{50, 50}, rootView().get()},      // outside the knob: the plain root view
    };
    for (const auto& c : cases)
        EXPECT_EQ(window->hitTest(c.at, nullptr).get(), c.expected) << c.at.x << "," << c.at.y;

    // A transformed view is hit where it is drawn.
    knob->setTransform(CGAffineTransform::makeScale(0.5, 0.5));
    // Scaling by half about the centre (200, 200) leaves the knob drawn from 150 to 250, so 105
    // now misses it. 160 lies 40 short of the centre, 80 before the scaling, which is 20 in the
    // knob's own coordinates and still inside inner.
    EXPECT_EQ(window->hitTest({105, 105}, nullptr).get(), rootView().get());
    EXPECT_EQ(window->hitTest({160, 160}, nullptr).get(), inner.get());
}

TEST_F(UITouchTests, ADragIsTrackedAcrossMovesInTheViewItBeganIn) {
    auto pad = std::make_shared<TouchRecorder>(CGRect(100, 100, 200, 200));
    rootView()->addSubview(pad);
    auto t = window->touchDown({150, 150});
    window->touchMove(t, {160, 170});
    window->touchMove(t, {400, 500});  // leaves the view: still its touch
    window->touchUp(t, {410, 510});

    ASSERT_EQ(pad->names(), (std::vector<std::string>{"began", "moved", "moved", "ended"}));
    // The pad's origin is (100, 100), so (150, 150) in the window is (50, 50) here; the point
    // (400, 500) outside the pad gives (300, 400), beyond its size of 200.
    EXPECT_EQ(pad->calls[0].location, (CGPoint{50, 50}));
    EXPECT_EQ(pad->calls[1].location, (CGPoint{60, 70}));
    EXPECT_EQ(pad->calls[1].previous, (CGPoint{50, 50}));
    EXPECT_EQ(pad->calls[2].location, (CGPoint{300, 400}));
    EXPECT_EQ(t->phase(), UITouchPhase::ended);
    EXPECT_TRUE(window->activeTouches().empty());
}

TEST_F(UITouchTests, SeveralTouchesArriveAsSetsAndACancelledOneShowsItsPhase) {
    auto pad = std::make_shared<TouchRecorder>(CGRect(0, 0, 400, 400));
    pad->setMultipleTouchEnabled(true);
    rootView()->addSubview(pad);
    auto touches = window->beginTouches({{10, 10}, {20, 20}});
    // Two touches that begin together come as one call with a set of two.
    ASSERT_EQ(pad->calls.size(), 1u);
    EXPECT_EQ(pad->calls[0].count, 2u);
    // Only the first touch is named, so the set holds one, while the other turns stationary.
    window->moveTouches({{touches[0], {30, 30}}});
    EXPECT_EQ(pad->calls[1].count, 1u);
    EXPECT_EQ(pad->calls[1].eventTouches, 2u);  // the event still holds the stationary one
    EXPECT_EQ(touches[1]->phase(), UITouchPhase::stationary);
    window->cancelTouches({touches[1]});
    EXPECT_EQ(pad->calls.back().what, "cancelled");
    EXPECT_EQ(pad->cancelledPhase, UITouchPhase::cancelled);
    EXPECT_TRUE(pad->eventShowsCancelled);
    EXPECT_EQ(window->activeTouches().size(), 1u);
}

TEST_F(UITouchTests, UnhandledTouchesTravelUpTheResponderChainToTheController) {
    struct Controller : UIViewController {
        int began = 0;
        void touchesBegan(const UITouchSet&, UIEvent*) override { ++began; }
    };
    auto controller = std::make_shared<Controller>();
    controller->view()->setFrame({0, 0, 300, 300});
    rootView()->addSubview(controller->view());
    auto label = std::make_shared<UIView>(CGRect(10, 10, 50, 50));
    controller->view()->addSubview(label);
    // (20, 20) falls in the label, a plain view that does not handle touches; neither does its
    // superview, so the touch reaches the controller that owns the superview, once.
    window->tap({20, 20});
    EXPECT_EQ(controller->began, 1);
}

TEST_F(UITouchTests, ADoubleTapIsRecognisedBesideDrags) {
    auto knob = std::make_shared<TouchRecorder>(CGRect(100, 100, 200, 200));
    rootView()->addSubview(knob);
    int doubleTaps = 0;
    CGPoint where;
    auto recognizer = std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer& r) {
        ++doubleTaps;
        where = r.location(knob.get());
    });
    recognizer->setNumberOfTapsRequired(2);
    knob->addGestureRecognizer(recognizer);

    // A drag: the knob sees all of it, the recogniser fails.
    auto drag = window->touchDown({150, 150});
    window->touchMove(drag, {150, 120});
    window->touchUp(drag, {150, 100});
    EXPECT_EQ(knob->names(), (std::vector<std::string>{"began", "moved", "ended"}));
    EXPECT_EQ(doubleTaps, 0);

    // Two taps close together: recognised; the second tap ends as cancelled for the knob.
    advance(1);
    knob->calls.clear();
    window->tap({200, 200});
    advance(0.2);
    window->tap({202, 201});
    EXPECT_EQ(doubleTaps, 1);
    // The second tap at (202, 201) less the knob's origin (100, 100); the small drift between the
    // two taps does not matter.
    EXPECT_EQ(where, (CGPoint{102, 101}));
    EXPECT_EQ(knob->names(), (std::vector<std::string>{"began", "ended", "began", "cancelled"}));

    // Two taps too far apart in time: none, and the next pair still works.
    advance(1);
    window->tap({200, 200});
    advance(0.5);
    // 0.5 after the first is too late to pair, but this tap starts a new pair itself: the next
    // one, 0.1 later, completes it and brings the count to 2.
    window->tap({200, 200});
    EXPECT_EQ(doubleTaps, 1);
    advance(0.1);
    window->tap({200, 200});
    EXPECT_EQ(doubleTaps, 2);

    // A tap, then a drag as the second touch: no double tap.
    advance(1);
    window->tap({200, 200});
    advance(0.1);
    // Begins in time and at the right place; only its 60 points of movement keep it from being the
    // second tap.
    auto second = window->touchDown({200, 200});
    window->touchMove(second, {200, 260});
    window->touchUp(second, {200, 260});
    EXPECT_EQ(doubleTaps, 2);
}

TEST_F(UITouchTests, ASingleTapRecogniserOnALabelNeedsInteractionSwitchedOn) {
    auto label = std::make_shared<UIView>(CGRect(0, 0, 100, 40));
    int taps = 0;
    label->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer&) { ++taps; }));
    rootView()->addSubview(label);
    label->setUserInteractionEnabled(false);
    window->tap({10, 10});
    EXPECT_EQ(taps, 0);
    label->setUserInteractionEnabled(true);
    window->tap({10, 10});
    EXPECT_EQ(taps, 1);
}

TEST_F(UITouchTests, ControlsTrackTheirTouchAndSendActionsToTargets) {
    auto button = std::make_shared<UIButton>(CGRect(100, 100, 100, 40));
    rootView()->addSubview(button);
    std::vector<std::string> sent;
    button->addTarget([&](UIControl&, UIEvent*) { sent.push_back("down"); }, UIControlEvents::touchDown);
    button->addTarget([&](UIControl&, UIEvent*) { sent.push_back("up inside"); }, UIControlEvents::touchUpInside);
    button->addTarget([&](UIControl&, UIEvent*) { sent.push_back("up outside"); }, UIControlEvents::touchUpOutside);

    auto t = window->touchDown({150, 120});
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_TRUE(button->isTracking());
    window->touchUp(t, {150, 120});
    EXPECT_FALSE(button->isHighlighted());

    // Lifted far away: outside (70 points of slop count as inside).
    t = window->touchDown({150, 120});
    // The button's right edge is at 200, so 250 is 50 outside and still within the slop; (400,
    // 400) is 200 beyond it and drops the highlight before the lift.
    window->touchMove(t, {250, 120});
    EXPECT_TRUE(button->isHighlighted());
    window->touchMove(t, {400, 400});
    EXPECT_FALSE(button->isHighlighted());
    window->touchUp(t, {400, 400});
    EXPECT_EQ(sent, (std::vector<std::string>{"down", "up inside", "down", "up outside"}));

    // Disabled: no touches at all.
    sent.clear();
    button->setEnabled(false);
    window->tap({150, 120});
    EXPECT_TRUE(sent.empty());
}

TEST_F(UITouchTests, TargetActionsOfAGoneTargetAreSkipped) {
    struct Target {
        int hits = 0;
        void pressed(UIControl&) { ++hits; }
    };
    auto button = std::make_shared<UIButton>(CGRect(0, 0, 100, 40));
    rootView()->addSubview(button);
    auto target = std::make_shared<Target>();
    button->addTarget(target, &Target::pressed, UIControlEvents::touchUpInside);
    window->tap({10, 10});
    EXPECT_EQ(target->hits, 1);
    // Watches the target without owning it, so expired shows that the test held the last strong
    // reference.
    std::weak_ptr<Target> weak = target;
    target.reset();
    EXPECT_TRUE(weak.expired());  // the control does not keep its target alive
    window->tap({10, 10});
}

TEST_F(UITouchTests, AButtonThatOverridesTouchesBypassesItsOwnHighlightAndActions) {
    // Neither override calls the base class, and it is the base's touch handling that sets the
    // highlight and sends the actions; a subclass that wants both must forward the calls.
    struct RawButton : UIButton {
        using UIButton::UIButton;
        int began = 0;
        void touchesBegan(const UITouchSet&, UIEvent*) override { ++began; }
        void touchesEnded(const UITouchSet&, UIEvent*) override {}
    };
    auto button = std::make_shared<RawButton>(CGRect(0, 0, 100, 40));
    rootView()->addSubview(button);
    int actions = 0;
    // Listens for the whole group of touch events, so an action sent at the touch down or at the
    // lift would be counted.
    button->addTarget([&](UIControl&, UIEvent*) { ++actions; }, UIControlEvents::allTouchEvents);
    auto t = window->touchDown({10, 10});
    EXPECT_FALSE(button->isHighlighted());
    window->touchUp(t, {10, 10});
    EXPECT_EQ(button->began, 1);
    EXPECT_EQ(actions, 0);
}

TEST_F(UITouchTests, ButtonsShowTheTitleAndImageOfTheirState) {
    auto button = std::make_shared<UIButton>(CGRect(0, 0, 100, 40));
    button->setTitle("Play");
    button->setTitle("Stop", UIControlState::selected);
    EXPECT_EQ(button->currentTitle(), "Play");
    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), "Stop");
    // nullopt takes the selected title away while the button stays selected, so the next check
    // sees the fallback and not a change of state.
    button->setTitle(std::nullopt, UIControlState::selected);
    EXPECT_EQ(button->currentTitle(), "Play");  // falls back to normal
    EXPECT_EQ(button->titleColor(UIControlState::normal), UIDarkStyle::tint);
}

}  // namespace
