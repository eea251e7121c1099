// Telling the user something over whatever the window shows: nothing told is lost to another alert of the same title.
#include <gtest/gtest.h>

#include "ScreenNotice.h"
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

}  // namespace
