// Telling the user something over whatever the window shows: nothing told is lost to another alert of the same title.
#include <gtest/gtest.h>

#include "ScreenNotice.h"
#include "UIButton.h"
#include "UIAlertController.h"
#include "UISceneFixture.h"

#include <string>
#include <vector>

namespace {

class ScreenNoticeTests : public UISceneFixture {
protected:
    // The messages of the alerts open, bottom first, each then closed from the top with its OK, as the user does.
    std::vector<std::string> readAndClose() {
        std::vector<std::string> messages;
        for (auto shown = root->presentedViewController(); shown; shown = shown->presentedViewController()) {
            auto alert = std::dynamic_pointer_cast<UIAlertController>(shown);
            if (!alert) break;
            EXPECT_EQ(alert->alertTitle(), "Added to Your Presets");
            messages.push_back(alert->message().value_or(""));
        }
        while (auto top = std::dynamic_pointer_cast<UIAlertController>(topmost())) {
            top->performAction("OK");
            DispatchQueue::main().drain();
        }
        return messages;
    }
    std::shared_ptr<UIViewController> topmost() const {
        auto top = root;
        while (top->presentedViewController()) top = top->presentedViewController();
        return top == root ? nullptr : top;
    }
};

// Two presets added in one go: both are told, although both alerts have the same title. The same alert again, title
// and message, while it is open is the same news: it is shown once.
TEST_F(ScreenNoticeTests, AnAlertOfTheSameTitleThatTellsSomethingElseIsShownAndTheSameAlertOnce) {
    ScreenNotice::show(root, "Added to Your Presets", "\u201cClean Sub 2\u201d was added.");
    ScreenNotice::show(root, "Added to Your Presets", "\u201cClean Sub 3\u201d was added.");
    DispatchQueue::main().drain();
    EXPECT_EQ(readAndClose(), (std::vector<std::string>{"\u201cClean Sub 2\u201d was added.",
                                                         "\u201cClean Sub 3\u201d was added."}));

    ScreenNotice::show(root, "Added to Your Presets", "\u201cClean Sub 2\u201d was added.");
    DispatchQueue::main().drain();
    ScreenNotice::show(root, "Added to Your Presets", "\u201cClean Sub 2\u201d was added.");
    DispatchQueue::main().drain();
    EXPECT_EQ(readAndClose(), std::vector<std::string>{"\u201cClean Sub 2\u201d was added."});
}

// An alert that no longer tells the truth ("not saved yet", and then it was) goes as the news that ends it comes;
// left open, it would tell the user something false. With any other alert on top, the newer one is shown over it.
TEST_F(ScreenNoticeTests, ANoticeThatTellsTheEndOfAnOpenAlertTakesItsPlace) {
    ScreenNotice::show(root, "Change Not Saved Yet", "Nothing was written yet.");
    DispatchQueue::main().drain();
    const auto stale = std::dynamic_pointer_cast<UIAlertController>(topmost());
    ASSERT_NE(stale, nullptr);
    ScreenNotice::show(root, "Change Saved", "Your change is saved now.", "Change Not Saved Yet");
    DispatchQueue::main().drain();
    EXPECT_EQ(stale->presentingViewController(), nullptr) << "the stale alert still open";
    auto told = std::dynamic_pointer_cast<UIAlertController>(topmost());
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->alertTitle(), "Change Saved");
    EXPECT_EQ(told->presentingViewController(), root);

    ScreenNotice::show(root, "Something Else", "Another thing.", "Change Not Saved Yet");
    DispatchQueue::main().drain();
    EXPECT_EQ(told->presentedViewController(), topmost()) << "an alert it does not end was closed";
    while (auto top = std::dynamic_pointer_cast<UIAlertController>(topmost())) {
        top->performAction("OK");
        DispatchQueue::main().drain();
    }
}

// A notice asks nothing, so it never holds the window: a click off its panel closes it, as a click off a pop-over
// does, and the next click reaches what lies beneath. A click on its panel leaves it open.
TEST_F(ScreenNoticeTests, AClickOffANoticesPanelClosesItAndTheWindowAnswersAgain) {
    int pressed = 0;
    auto button = std::make_shared<UIButton>(CGRect(10, 10, 100, 40));
    button->addTarget([&](UIControl&, UIEvent*) { ++pressed; }, UIControlEvents::touchUpInside);
    rootView()->addSubview(button);
    ScreenNotice::show(root, "Change Not Saved Yet", "Nothing was written yet.");
    DispatchQueue::main().drain();
    ASSERT_NE(topmost(), nullptr);
    window->layoutIfNeeded();  // as the window is drawn before anyone can click on it
    window->tap({400, 300});   // the panel's middle
    DispatchQueue::main().drain();
    EXPECT_NE(topmost(), nullptr) << "closed by a click on its panel";
    window->tap({60, 30});
    DispatchQueue::main().drain();
    EXPECT_EQ(topmost(), nullptr) << "the notice holds the window";
    EXPECT_EQ(pressed, 0) << "the click that closed it went on beneath";
    window->tap({60, 30});
    DispatchQueue::main().drain();
    EXPECT_EQ(pressed, 1) << "the window does not answer after the notice";
}

}  // namespace
