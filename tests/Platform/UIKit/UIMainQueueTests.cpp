#include <gtest/gtest.h>

#include <vector>

#include "DispatchQueue.h"
#include "RenderProbe.h"
#include "Timer.h"
#include "UISceneFixture.h"
#include "UIViewAnimator.h"

namespace {

// UIKit's work on the main dispatch queue: delayed work, timers and animations, on the fixture's manual clock.
using UIMainQueueTests = UISceneFixture;

TEST_F(UIMainQueueTests, WorkRunsInDeadlineOrderAsTheClockMoves) {
    auto& queue = DispatchQueue::main();
    std::vector<std::string> ran;
    queue.asyncAfter(clock.now() + 0.2, [&] { ran.push_back("b@" + std::to_string(int(clock.now().seconds * 10))); });
    queue.asyncAfter(clock.now() + 0.1, [&] {
        ran.push_back("a@" + std::to_string(int(clock.now().seconds * 10)));
        queue.async([&] { ran.push_back("a's follow-up"); });
    });
    const auto cancelled = DispatchWorkItem::make([&] { ran.push_back("cancelled"); });
    queue.asyncAfter(clock.now() + 0.15, cancelled);
    cancelled->cancel();
    EXPECT_EQ(queue.drain(), 0u);
    EXPECT_EQ(queue.nextDeadline(), DispatchTime{0.1});
    advance(0.25);
    EXPECT_EQ(ran, (std::vector<std::string>{"a@1", "a's follow-up", "b@2"}));
    EXPECT_DOUBLE_EQ(clock.now().seconds, 0.25);
    EXPECT_EQ(queue.nextDeadline(), std::nullopt);
}

TEST_F(UIMainQueueTests, TimersFireOnScheduleUntilInvalidated) {
    int beats = 0;
    auto timer = Timer::scheduledTimer(1.0 / 12, true, [&](Timer&) { ++beats; });
    advance(0.5);
    EXPECT_EQ(beats, 6);
    timer->fire();  // an extra beat now; the schedule stays
    EXPECT_EQ(beats, 7);
    advance(1.0 / 12);
    EXPECT_EQ(beats, 8);
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    advance(1);
    EXPECT_EQ(beats, 8);

    int once = 0;
    auto single = Timer::scheduledTimer(0.3, false, [&](Timer&) { ++once; });
    advance(1);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(single->isValid());

    // A timer may invalidate itself from its block; firing a dead one does nothing.
    int selfStopping = 0;
    auto stopper = Timer::scheduledTimer(0.1, true, [&](Timer& t) {
        if (++selfStopping == 2) t.invalidate();
    });
    advance(1);
    EXPECT_EQ(selfStopping, 2);
    stopper->fire();
    EXPECT_EQ(selfStopping, 2);
}

TEST_F(UIMainQueueTests, AnimationMovesThePresentedCentreAndCompletesOnTheClock) {
    auto view = std::make_shared<UIView>(CGRect(0, 0, 20, 20));
    view->setBackgroundColor(UIColor::red());
    rootView()->addSubview(view);
    std::vector<bool> completions;
    UIView::animate(0.05, 0, UIView::AnimationOptions::curveLinear, [&] { view->setCenter({110, 10}); },
                    [&](bool finished) { completions.push_back(finished); });
    // The model value is final at once; the screen follows over time.
    EXPECT_EQ(view->center(), (CGPoint{110, 10}));
    EXPECT_EQ(view->presentationCenter(), (CGPoint{10, 10}));
    advance(0.025);
    // Frames come every 1/60 s: the view is on its way, linearly.
    EXPECT_NEAR(view->presentationCenter().x, 10 + 100 * (1.0 / 60) / 0.05, 0.5);
    EXPECT_TRUE(completions.empty());
    auto image = RenderProbe::render(*window);
    EXPECT_TRUE(RenderProbe::near(RenderProbe::pixel(*image, int(view->presentationCenter().x), 10), {1, 0, 0, 1}));
    advance(0.05);
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_EQ(view->presentationCenter(), (CGPoint{110, 10}));
    EXPECT_EQ(UIViewAnimator::shared().activeCount(), 0u);
}

TEST_F(UIMainQueueTests, ALaterAnimationOfTheSamePropertyTakesOver) {
    auto view = std::make_shared<UIView>(CGRect(0, 0, 20, 20));
    rootView()->addSubview(view);
    std::vector<std::string> done;
    UIView::animate(1, [&] { view->setCenter({500, 10}); }, [&](bool f) { done.push_back(f ? "first done" : "first cut"); });
    advance(0.5);
    const CGPoint midway = view->presentationCenter();
    UIView::animate(0.1, [&] { view->setCenter({10, 300}); }, [&](bool f) { done.push_back(f ? "second done" : "second cut"); });
    EXPECT_EQ(done, std::vector<std::string>{"first cut"});
    EXPECT_EQ(view->presentationCenter(), midway);  // starts from where it was shown
    advance(0.2);
    EXPECT_EQ(done, (std::vector<std::string>{"first cut", "second done"}));
    EXPECT_EQ(view->presentationCenter(), (CGPoint{10, 300}));

    // Without duration the change is immediate and the completion still comes from the main queue.
    bool instant = false;
    UIView::animate(0, [&] { view->setAlpha(0.5); }, [&](bool) { instant = true; });
    EXPECT_DOUBLE_EQ(view->presentationAlpha(), 0.5);
    EXPECT_FALSE(instant);
    DispatchQueue::main().drain();
    EXPECT_TRUE(instant);
}

}  // namespace
