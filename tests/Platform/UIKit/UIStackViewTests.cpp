/*
 * Tests how a stack view divides its length among arranged views, centres them across it and
 * follows changes to its views and their constraints. The tests alter the setup, force a layout
 * with layoutIfNeeded and compare exact frames. The last test covers plain autoresizing, which a
 * view can opt out of.
 */
#include <gtest/gtest.h>

#include <memory>

#include "UILabel.h"
#include "UIStackView.h"

namespace {

// The origin is left at zero because the parent's layout is expected to place the view.
std::shared_ptr<UIView> view(CGFloat width, CGFloat height) {
    return std::make_shared<UIView>(CGRect(0, 0, width, height));
}

}  // namespace

TEST(UIStackView, ARowSharesItsWidthEquallyBetweenSpacings) {
    auto stack = std::make_shared<UIStackView>(CGRect(0, 0, 301, 50));
    stack->setDistribution(UIStackView::Distribution::fillEqually);
    stack->setSpacing(5);
    auto a = view(10, 10), b = view(10, 10), c = view(10, 10);
    for (const auto& v : {a, b, c}) stack->addArrangedSubview(v);
    stack->layoutIfNeeded();
    // Two spacings leave 301 - 10 = 291, a third of which is 97; each view starts 97 + 5 = 102
    // after the one before.
    EXPECT_EQ(a->frame(), CGRect(0, 0, 97, 50));
    EXPECT_EQ(b->frame(), CGRect(102, 0, 97, 50));
    EXPECT_EQ(c->frame(), CGRect(204, 0, 97, 50));
    EXPECT_EQ(stack->subviews().size(), 3u);

    // A view taken out of the stack's subviews leaves the arrangement too.
    b->removeFromSuperview();
    stack->layoutIfNeeded();
    EXPECT_EQ(stack->arrangedSubviews(), (std::vector<std::shared_ptr<UIView>>{a, c}));
    // With one spacing left, each view gets (301 - 5) / 2 = 148, so c starts at 153.
    EXPECT_EQ(c->frame(), CGRect(153, 0, 148, 50));
}

TEST(UIStackView, AColumnKeepsConstrainedSizesAndCentresAcross) {
    auto stack = std::make_shared<UIStackView>(CGRect(0, 0, 400, 300));
    stack->setAxis(UILayoutConstraintAxis::vertical);
    stack->setAlignment(UIStackView::Alignment::center);
    stack->setDistribution(UIStackView::Distribution::fillEqually);
    stack->setSpacing(10);
    auto a = view(50, 50), b = view(100, 10), c = view(50, 50);
    a->heightAnchor().constraint(80)->setActive(true);
    a->widthAnchor().constraint(200)->setActive(true);
    c->heightAnchor().constraint(60)->setActive(true);
    c->widthAnchor().constraint(400)->setActive(true);
    for (const auto& v : {a, b, c}) stack->addArrangedSubview(v);
    stack->layoutIfNeeded();
    EXPECT_EQ(a->frame(), CGRect(100, 0, 200, 80));
    // Constrained heights are taken off first: 300 - 2 * 10 - 80 - 60 = 140. Across, the width of
    // 100 is kept and centred at (400 - 100) / 2 = 150.
    EXPECT_EQ(b->frame(), CGRect(150, 90, 100, 140));  // the room the others leave
    EXPECT_EQ(c->frame(), CGRect(0, 240, 400, 60));

    // Without its height constraint the first view shares the room; a label is as wide as its text.
    a->constraints().front()->setActive(false);
    EXPECT_EQ(a->constraints().size(), 1u);
    auto label = std::make_shared<UILabel>(CGRect(0, 0, 300, 20));
    label->setText("Wide enough");
    label->heightAnchor().constraint(20)->setActive(true);
    stack->addArrangedSubview(label);
    stack->layoutIfNeeded();
    // Four views have three spacings: 300 - 30 - 60 - 20 = 190, shared by a and b as 95 each.
    EXPECT_EQ(a->frame(), CGRect(100, 0, 200, 95));
    EXPECT_EQ(b->frame(), CGRect(150, 105, 100, 95));
    EXPECT_EQ(label->frame().width(), label->intrinsicContentSize().width);
    EXPECT_DOUBLE_EQ(label->frame().midX(), 200);
}

TEST(UIStackView, ViewsThatDoNotTranslateTheirMaskKeepTheirFrame) {
    auto parent = view(200, 200);
    auto translating = view(100, 100), fixed = view(100, 100);
    for (const auto& v : {translating, fixed}) {
        v->setAutoresizingMask(UIViewAutoresizing::flexibleWidth);
        parent->addSubview(v);
    }
    fixed->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->setFrame({0, 0, 300, 200});
    // The flexible width takes up all of the parent's growth: 100 + (300 - 200) = 200.
    EXPECT_EQ(translating->frame().width(), 200);
    EXPECT_EQ(fixed->frame().width(), 100);
}
