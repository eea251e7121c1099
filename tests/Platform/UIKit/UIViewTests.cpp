/*
 * Checks view geometry, the view tree, layout and drawing, mostly without a window. Geometry tests
 * set one property and read the others, with expected values worked out by hand. Drawing tests
 * render a tree to an image and sample single pixels, placed where a wrong clip, transform or
 * blend would give another colour. The helpers build filled views, record what a drawing call
 * receives, and count layout passes.
 */
#include <gtest/gtest.h>

#include "PlainColors.h"
#include "UITableViewCellReorderControl.h"

#include <numbers>

#include "RenderProbe.h"
#include "UIBezierPath.h"
#include "UIGraphics.h"
#include "UIView.h"

using RenderProbe::near;
using RenderProbe::pixel;

namespace {
std::shared_ptr<UIView> coloured(CGRect frame, UIColor c) {
    auto v = std::make_shared<UIView>(frame);
    v->setBackgroundColor(c);
    return v;
}

// Draws a red disc filling its bounds, and records the rectangle and context it was given.
class DiscView : public UIView {
public:
    using UIView::UIView;
    void draw(const CGRect& rect) override {
        drawnRect = rect;
        hadContext = UIGraphicsGetCurrentContext() != nullptr;
        UIColor::red().setFill();
        // For a 20 x 40 view this oval measures 60 x 80, wide enough to cover the view's corners,
        // so missing paint inside the bounds or stray paint outside them shows up in the samples.
        UIBezierPath::ovalIn(bounds().insetBy(-20, -20)).fill();  // larger than the view: clipped to its bounds
    }
    // Stays empty until the view is asked to draw, which lets a test tell a skipped draw from an
    // empty rectangle.
    std::optional<CGRect> drawnRect;
    bool hadContext = false;
};

class CountingLayout : public UIView {
public:
    using UIView::UIView;
    // Counting passes shows whether layout ran once, was skipped or is still waiting.
    void layoutSubviews() override { ++layouts; }
    int layouts = 0;
};
}  // namespace

TEST(UIView, FrameBoundsCenterAndTransformStayConsistent) {
    auto v = std::make_shared<UIView>(CGRect(10, 20, 40, 30));
    EXPECT_EQ(v->bounds(), CGRect(0, 0, 40, 30));
    // The centre is the origin plus half the size: 10 + 20 = 30 and 20 + 15 = 35. Moving it to
    // (50, 50) then puts the origin at (30, 35).
    EXPECT_EQ(v->center(), (CGPoint{30, 35}));
    v->setCenter({50, 50});
    EXPECT_EQ(v->frame(), CGRect(30, 35, 40, 30));
    v->setTransform(CGAffineTransform::makeScale(2, 2));
    // The frame is derived: 40 x 30 doubles to 80 x 60 around (50, 50), giving the origin (10,
    // 20), while the bounds keep their size.
    EXPECT_EQ(v->frame(), CGRect(10, 20, 80, 60));  // scaled about the centre
    EXPECT_EQ(v->bounds(), CGRect(0, 0, 40, 30));
    v->setTransform(CGAffineTransform::identity());
    v->setFrame(CGRect(0, 0, -10, 10));
    // A negative width is normalised: the span from 0 to -10 becomes origin -10 with width 10.
    EXPECT_EQ(v->frame(), CGRect(-10, 0, 10, 10));
}

TEST(UIView, ConvertsPointsThroughOffsetsTransformsAndBoundsOrigins) {
    auto root = std::make_shared<UIView>(CGRect(0, 0, 200, 200));
    auto a = std::make_shared<UIView>(CGRect(50, 50, 100, 100));
    auto b = std::make_shared<UIView>(CGRect(10, 10, 20, 20));
    root->addSubview(a);
    a->addSubview(b);
    EXPECT_EQ(b->convert(CGPoint{0, 0}, root.get()), (CGPoint{60, 60}));
    // Without a window, a null target means the root of the tree, so both calls agree: 10 + 50 =
    // 60.
    EXPECT_EQ(b->convert(CGPoint{0, 0}, nullptr), (CGPoint{60, 60}));
    EXPECT_EQ(b->convertFrom(CGPoint{60, 60}, root.get()), (CGPoint{0, 0}));
    a->setBounds(CGRect(10, 0, 100, 100));  // scrolled: content moves left
    // The bounds origin is subtracted on the way up: 10 - 10 + 50 = 50 in x, with y unchanged.
    EXPECT_EQ(b->convert(CGPoint{0, 0}, root.get()), (CGPoint{50, 60}));
    a->setTransform(CGAffineTransform::makeRotation(std::numbers::pi / 2));
    // The bounds' centre (60, 50) sits at (100, 100) in the root. The point is 50 to its right,
    // and a quarter turn makes that 50 below, hence (100, 150). The comparison allows a tolerance
    // because pi / 2 is not exact in floating point.
    const CGPoint p = a->convert(CGPoint{110, 50}, root.get());  // a's right-middle turns to its bottom
    EXPECT_NEAR(p.x, 100, 1e-9);
    EXPECT_NEAR(p.y, 150, 1e-9);
    const CGPoint back = a->convertFrom(p, root.get());
    EXPECT_NEAR(back.x, 110, 1e-9);
    EXPECT_NEAR(back.y, 50, 1e-9);
}

TEST(UIView, SubviewsAreOrderedAndMoveBetweenParents) {
    auto p1 = std::make_shared<UIView>(), p2 = std::make_shared<UIView>();
    auto a = std::make_shared<UIView>(), b = std::make_shared<UIView>(), c = std::make_shared<UIView>();
    p1->addSubview(a);
    p1->addSubview(b);
    // Index 0 is the back of the drawing order, and the end of the list is the front.
    p1->insertSubview(c, 0);
    EXPECT_EQ(p1->subviews(), (std::vector<std::shared_ptr<UIView>>{c, a, b}));
    p1->bringSubviewToFront(c);
    EXPECT_EQ(p1->subviews(), (std::vector<std::shared_ptr<UIView>>{a, b, c}));
    p2->addSubview(a);  // moves
    EXPECT_EQ(p1->subviews(), (std::vector<std::shared_ptr<UIView>>{b, c}));
    EXPECT_EQ(a->superview(), p2);
    // p2 is already the parent of a, so accepting this would make each view contain the other.
    a->addSubview(p2);  // would make a cycle: refused
    EXPECT_TRUE(a->subviews().empty());
    b->removeFromSuperview();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_EQ(p1->subviews().size(), 1u);
    EXPECT_EQ(a->window(), nullptr);  // no window at the root
    EXPECT_TRUE(a->isDescendant(*p2));
}

TEST(UIView, AutoresizingAndLayoutFollowBoundsChanges) {
    auto root = std::make_shared<CountingLayout>(CGRect(0, 0, 100, 100));
    auto stretchy = std::make_shared<UIView>(CGRect(10, 10, 80, 80));
    stretchy->setAutoresizingMask(UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight);
    auto pinnedRight = std::make_shared<UIView>(CGRect(80, 0, 20, 20));
    pinnedRight->setAutoresizingMask(UIViewAutoresizing::flexibleLeftMargin);
    auto fixed = std::make_shared<UIView>(CGRect(0, 0, 10, 10));
    root->addSubview(stretchy);
    root->addSubview(pinnedRight);
    root->addSubview(fixed);
    // Adding subviews leaves one layout pending however many were added, so a single pass settles
    // it.
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 1);
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 1);  // nothing pending

    root->setFrame(CGRect(0, 0, 200, 150));
    // The root grows by 100 x 50. Flexible width and height take it up, 80 to 180 and 80 to 130; a
    // flexible left margin moves from 80 to 180 with the size kept; a view without a mask stays
    // put.
    EXPECT_EQ(stretchy->frame(), CGRect(10, 10, 180, 130));
    EXPECT_EQ(pinnedRight->frame(), CGRect(180, 0, 20, 20));
    EXPECT_EQ(fixed->frame(), CGRect(0, 0, 10, 10));
    // Resizing only marks the layout as needed; the pass itself waits for layoutIfNeeded.
    EXPECT_TRUE(root->needsLayout());
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 2);
}

TEST(UIView, TreeRendersWithHiddenViewsAlphaClippingTransformsAndBorders) {
    auto root = coloured(CGRect(0, 0, 120, 120), UIColor::white());
    root->addSubview(coloured(CGRect(10, 10, 30, 30), UIColor::red()));
    auto hidden = coloured(CGRect(10, 10, 30, 30), UIColor::blue());
    hidden->setHidden(true);
    root->addSubview(hidden);

    // Alpha 0.5 over white, with an opaque child: the group is composited once, so the child is half too.
    auto faded = coloured(CGRect(50, 10, 30, 30), UIColor::black());
    // Blending the child separately would darken the overlap to 0.25, where the expected grey is
    // 0.5 across the whole view.
    faded->setAlpha(0.5);
    faded->addSubview(coloured(CGRect(15, 0, 15, 30), UIColor::black()));
    root->addSubview(faded);

    // Clipping parent: its child hangs out to the right and below.
    auto clipper = coloured(CGRect(10, 50, 30, 30), UIColor::green());
    clipper->setClipsToBounds(true);
    clipper->addSubview(coloured(CGRect(15, 15, 40, 40), UIColor::blue()));
    root->addSubview(clipper);
    // The same arrangement without clipping serves as the counterpart: its child must show outside
    // the parent.
    auto open = coloured(CGRect(60, 50, 20, 20), UIColor::green());
    open->addSubview(coloured(CGRect(15, 15, 20, 20), UIColor::blue()));
    root->addSubview(open);

    // A drawing view turned a quarter and a bordered, rounded view.
    auto disc = std::make_shared<DiscView>(CGRect(90, 10, 20, 40));
    disc->setTransform(CGAffineTransform::makeRotation(std::numbers::pi / 2));
    root->addSubview(disc);
    auto bordered = coloured(CGRect(10, 90, 40, 20), UIColor::white());
    bordered->layer().setBorderWidth(4);
    bordered->layer().setBorderColor(blue);
    root->addSubview(bordered);

    auto image = RenderProbe::render(*root, 2);
    // Positions are given in points and doubled, because the image is rendered at scale 2.
    auto at = [&](double x, double y) { return pixel(*image, int(2 * x), int(2 * y)); };
    EXPECT_TRUE(near(at(25, 25), red));  // the hidden blue view above it draws nothing
    EXPECT_TRUE(near(at(55, 25), {0.5, 0.5, 0.5, 1}));
    EXPECT_TRUE(near(at(75, 25), {0.5, 0.5, 0.5, 1}));
    EXPECT_TRUE(near(at(35, 75), blue));
    // The child reaches x 65, but the clipping parent ends at 40, so the white root shows here.
    EXPECT_TRUE(near(at(45, 75), white));  // clipped away
    EXPECT_TRUE(near(at(85, 75), blue));   // not clipped
    // The disc view: 20 x 40 turned to 40 x 20 about its centre (100, 30); its drawing is clipped to its bounds.
    ASSERT_TRUE(disc->drawnRect);
    EXPECT_EQ(*disc->drawnRect, CGRect(0, 0, 20, 40));
    EXPECT_TRUE(disc->hadContext);
    // The turned view covers x 80 to 120 and y 20 to 40. This point lies outside the unturned
    // frame, which starts at x 90, and the next one lies inside that frame but above the turned
    // one, so both fail if the rotation is ignored.
    EXPECT_TRUE(near(at(82, 30), red));
    EXPECT_TRUE(near(at(100, 15), white));  // above the turned bounds
    EXPECT_TRUE(near(at(11, 100), blue));   // the border, inside the bounds
    EXPECT_TRUE(near(at(30, 100), white));
    // Rendering clears the pending redraw.
    EXPECT_FALSE(disc->needsDisplay());
}

TEST(UIView, CornerRadiusRoundsBackgroundAndClip) {
    auto root = coloured(CGRect(0, 0, 60, 60), UIColor::white());
    auto card = coloured(CGRect(10, 10, 40, 40), UIColor::black());
    card->layer().setCornerRadius(12);
    card->setClipsToBounds(true);
    // This square child fills the card to its corners, so a white corner shows that clipping
    // follows the rounded outline and not just the background.
    card->addSubview(coloured(CGRect(0, 0, 40, 40), UIColor::red()));
    root->addSubview(card);
    auto image = RenderProbe::render(*root);
    // With radius 12 the corner's arc is centred at (22, 22). The pixel at (11, 11) is almost 15
    // away from it, outside the arc, while (30, 11) lies on the straight part of the top edge.
    EXPECT_TRUE(near(pixel(*image, 11, 11), white));  // the corner is cut
    EXPECT_TRUE(near(pixel(*image, 30, 30), red));
    EXPECT_TRUE(near(pixel(*image, 30, 11), red));
}

TEST(UIView, ADescriptionNamesTheViewsOwnClassAndFrame) {
    struct Handle : UIView {
        using UIView::UIView;
    };
    const auto plain = std::make_shared<UIView>(CGRect(1, 2, 30, 40));
    // A reverse search limited to position 0 tests for a prefix; the address after it varies from
    // run to run.
    EXPECT_EQ(plain->description().rfind("<UIView: 0x", 0), 0u);
    EXPECT_NE(plain->description().find("frame = (1 2; 30 40)>"), std::string::npos);
    // A class local to a function can have its scope in its printed name, so the check looks for
    // the bare name anywhere in the text.
    EXPECT_NE(Handle().description().find("Handle"), std::string::npos);
    EXPECT_NE(UITableViewCellReorderControl().description().find("<UITableViewCellReorderControl: "), std::string::npos);
}
