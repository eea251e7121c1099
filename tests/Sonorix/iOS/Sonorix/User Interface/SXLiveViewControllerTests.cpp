/*
 * Checks the stack that a live view controller builds up as titles, labels and plain views are
 * added, and the fonts and colours its labels are given. The controller is made the window's root,
 * so laying out the window also places the stack's contents, and their frames can be compared with
 * worked-out numbers. Constraint constants are read before that layout and frames after it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SXLiveViewController.h"
#include "SonorixUIFixture.h"

using namespace SonorixUI;

namespace {

// Gives back a list, not one number: a view with two active constraints on the attribute yields
// two entries, one with none an empty list. Inactive constraints are left out because they have no
// effect on layout.
std::vector<CGFloat> constants(const UIView& view, NSLayoutAttribute attribute) {
    std::vector<CGFloat> found;
    for (const auto& c : view.constraints())
        if (c->firstAttribute() == attribute && c->isActive()) found.push_back(c->constant());
    return found;
}

}  // namespace

class SXLiveViewControllerTests : public SonorixUIFixture {
protected:
    void SetUp() override {
        SonorixUIFixture::SetUp();
        window->setRootViewController(live);
    }
    std::shared_ptr<SXLiveViewController> live = std::make_shared<SXLiveViewController>();
};

TEST_F(SXLiveViewControllerTests, StacksWhatIsAddedCentredAndFourHundredWide) {
    EXPECT_EQ(live->stackView(), window->rootViewController()->view());
    live->addTitle("Title");
    auto first = live->addLabel("First");
    live->addLabel("Second");
    auto low = std::make_shared<UIView>(CGRect(0, 0, 100, 30));
    auto tall = std::make_shared<UIView>(CGRect(0, 0, 100, 150));
    live->addView(low);
    live->addView(tall);

    const auto stack = live->stackView();
    EXPECT_EQ(stack->axis(), UILayoutConstraintAxis::vertical);
    EXPECT_EQ(stack->spacing(), 10);
    EXPECT_FALSE(stack->translatesAutoresizingMaskIntoConstraints());
    const auto& arranged = stack->arrangedSubviews();
    ASSERT_EQ(arranged.size(), 5u);
    EXPECT_EQ(arranged[1], first);
    EXPECT_EQ(arranged[3], low);
    EXPECT_EQ(arranged[4], tall);
    EXPECT_EQ(constants(*low, NSLayoutAttribute::height), std::vector<CGFloat>{60});  // at least 60
    EXPECT_EQ(constants(*tall, NSLayoutAttribute::height), std::vector<CGFloat>{150});
    EXPECT_EQ(constants(*first, NSLayoutAttribute::height), (std::vector<CGFloat>{80, 80}));

    window->layoutIfNeeded();
    const CGFloat heights[] = {80, 80, 80, 60, 150};
    // Running top edge of the next view. With a spacing of 10 the five views start at 0, 90, 180,
    // 270 and 340.
    CGFloat y = 0;
    for (size_t i = 0; i < arranged.size(); ++i) {
        EXPECT_EQ(constants(*arranged[i], NSLayoutAttribute::width), std::vector<CGFloat>{400});
        EXPECT_EQ(arranged[i]->frame(), CGRect(200, y, 400, heights[i])) << i;
        y += heights[i] + 10;
    }

    first->setText("Changed");
    EXPECT_EQ(std::static_pointer_cast<UILabel>(arranged[1])->text(), "Changed");
}

TEST_F(SXLiveViewControllerTests, LabelsTakeTheThemesFontColourWhenMade) {
    live->addTitle("Title");
    auto before = live->addLabel("Midnight");
    // The theme changes between the two labels, so the earlier one has to keep its white text
    // while the later one comes out black.
    SXStylist::sharedInstance().setTheme(SXTheme::basic);
    auto after = live->addLabel("Basic");
    const auto title = std::static_pointer_cast<UILabel>(live->stackView()->arrangedSubviews()[0]);
    EXPECT_EQ(title->textColor(), UIColor::white());
    EXPECT_EQ(title->textAlignment(), NSTextAlignment::center);
    EXPECT_EQ(title->font(), UIFont::boldSystemFont(24));
    EXPECT_EQ(before->textColor(), UIColor::white());
    EXPECT_EQ(after->textColor(), UIColor::black());
    EXPECT_EQ(after->font(), UIFont::systemFont(18));
}
