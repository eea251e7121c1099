// A window's picture repainted in parts must always equal the whole tree drawn from scratch, and a view asking
// for display must not cost the rest of the picture.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CGContext.h"
#include "UIGraphics.h"
#include "UILabel.h"
#include "UIView.h"
#include "UIWindowCanvas.h"

namespace {

constexpr int kWidth = 240, kHeight = 160;

// A lamp whose colour only its own drawing shows, as the app's drawn controls keep their state.
class Lamp : public UIView {
public:
    using UIView::UIView;
    // Asks for display even when the state stays the same. Nothing but this request tells the
    // canvas of the change, as no property of the view or its layer shows it.
    void setLit(bool lit) {
        lit_ = lit;
        setNeedsDisplay();
    }
    // The shape is measured from rect, so it comes out right only when rect is the view's whole
    // bounds, not the part being repainted. The margin of 2 stays undrawn and shows what lies
    // beneath, which a part repaint must therefore draw too.
    void draw(const CGRect& rect) override {
        auto* c = UIGraphicsGetCurrentContext();
        c->setFillColor(lit_ ? CGColor{1, 0.8, 0.1, 1} : CGColor{0.2, 0.2, 0.3, 1});
        c->fill(rect.insetBy(2, 2));
    }

private:
    bool lit_ = false;
};

// A group glowing through a wide blurred shadow, as the knob kits draw theirs: a part repainted across its edge
// must still show the glow of the whole group, not of the piece inside the part.
class Glow : public UIView {
public:
    using UIView::UIView;
    void draw(const CGRect& rect) override {
        auto* c = UIGraphicsGetCurrentContext();
        // Set before the layer opens, so that the shadow falls from the finished group. The fill's
        // inset of 14 leaves room inside the bounds for the blur of 12.
        c->setShadow({0, 0}, 12, CGColor{0.3, 0.9, 1, 1});
        c->beginTransparencyLayer();
        c->setFillColor(CGColor{0.9, 0.9, 1, 1});
        c->fill(rect.insetBy(14, 14));
        c->endTransparencyLayer();
    }
};

// A small tree with the cases that make part repaints hard: overlap, blur, group opacity and
// rounded clipping. Subviews added later lie in front, so the lamp covers the glow. The glow's
// fill starts at x 134 (120 + 14) and the lamp spans 122 to 146, across that edge. No view but the
// root reaches the bottom left corner, which a test below uses for its mark.
struct Scene {
    std::shared_ptr<UIView> root = std::make_shared<UIView>(CGRect(0, 0, kWidth, kHeight));
    std::shared_ptr<UILabel> label = std::make_shared<UILabel>(CGRect(10, 10, 100, 24));
    std::shared_ptr<Glow> glow = std::make_shared<Glow>(CGRect(120, 10, 100, 60));
    std::shared_ptr<Lamp> lamp = std::make_shared<Lamp>(CGRect(122, 30, 24, 20));  // astride the glow's edge
    std::shared_ptr<UIView> group = std::make_shared<UIView>(CGRect(10, 80, 120, 60));
    std::shared_ptr<Lamp> inGroup = std::make_shared<Lamp>(CGRect(10, 10, 40, 30));
    std::shared_ptr<UIView> box = std::make_shared<UIView>(CGRect(150, 90, 60, 40));

    Scene() {
        root->setBackgroundColor(UIColor(0.1, 0.12, 0.15, 1));
        label->setText("Cutoff");
        label->setTextColor(UIColor(1, 1, 1, 1));
        root->addSubview(label);
        root->addSubview(glow);
        root->addSubview(lamp);
        group->setAlpha(0.6);
        group->setBackgroundColor(UIColor(0.3, 0.1, 0.1, 1));
        group->layer().setCornerRadius(8);
        group->setClipsToBounds(true);
        group->addSubview(inGroup);
        root->addSubview(group);
        box->setBackgroundColor(UIColor(0.2, 0.6, 0.3, 1));
        box->layer().setBorderWidth(2);
        root->addSubview(box);
    }
};

// The tree drawn whole on a clear picture, as a first paint draws it.
std::vector<unsigned char> freshPixels(UIView& root) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    {
        // The context lives in its own block so that it is finished with the surface before the
        // pixels are read.
        CGContext context(image, kWidth, kHeight, 1);
        root.render(context);
    }
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    // Copied out, since the data belongs to the surface and goes with it.
    std::vector<unsigned char> pixels(data, data + cairo_image_surface_get_stride(image) * kHeight);
    cairo_surface_destroy(image);
    return pixels;
}

// The image must be kHeight tall, as its height is not asked; the caller keeps ownership of it.
std::vector<unsigned char> pixelsOf(cairo_surface_t* image) {
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    return {data, data + cairo_image_surface_get_stride(image) * kHeight};
}

// The stride counts bytes, so the row is found in bytes and only then indexed in pixels of four.
// Nothing checks the range of x and y. Whoever writes through the reference flushes the surface
// first and marks it dirty afterwards.
uint32_t& pixelAt(cairo_surface_t* image, int x, int y) {
    auto* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    return reinterpret_cast<uint32_t*>(row)[x];
}

// Where the two pictures differ, as "x,y" of the first few pixels.
std::string differences(const std::vector<unsigned char>& got, const std::vector<unsigned char>& want, int stride) {
    std::string out;
    int count = 0;
    // Both pictures must have the same size and stride. The count goes up for every differing
    // pixel but only the first five are named. With a stride of 960, byte 151684 gives x 1 and y
    // 158.
    for (size_t i = 0; i < got.size(); i += 4)
        if (std::memcmp(&got[i], &want[i], 4) != 0 && count++ < 5)
            out += std::to_string((i % stride) / 4) + "," + std::to_string(i / stride) + " ";
    return count ? std::to_string(count) + " pixels differ, first at " + out : "";
}

// One way to alter the scene, and how much of the picture the canvas is expected to repaint for
// it.
struct Change {
    const char* name;
    std::function<void(Scene&)> make;
    bool whole;  // expected to repaint the whole picture
};

// Views that only ask for display cost their own parts; changes to geometry, look, hierarchy or
// layout repaint the whole.
const std::vector<Change> kChanges = {
    {"label text", [](Scene& s) { s.label->setText("Resonance"); }, false},
    {"lamp over a glow", [](Scene& s) { s.lamp->setLit(true); }, false},
    {"lamp inside a faded, rounded group", [](Scene& s) { s.inGroup->setLit(true); }, false},
    {"two lamps far apart", [](Scene& s) { s.lamp->setLit(true); s.inGroup->setLit(true); }, false},
    {"view hidden", [](Scene& s) { s.box->setHidden(true); }, true},
    {"view moved", [](Scene& s) { s.box->setFrame({140, 100, 60, 40}); }, true},
    {"view moved by its centre only", [](Scene& s) { s.lamp->setCenter({100, 60}); }, true},
    {"background recoloured", [](Scene& s) { s.box->setBackgroundColor(UIColor(0.8, 0.2, 0.2, 1)); }, true},
    {"border widened", [](Scene& s) { s.box->layer().setBorderWidth(6); }, true},
    {"group faded further", [](Scene& s) { s.group->setAlpha(0.3); }, true},
    {"view transformed", [](Scene& s) { s.box->setTransform(CGAffineTransform::makeRotation(0.3)); }, true},
    {"subview removed", [](Scene& s) { s.lamp->removeFromSuperview(); }, true},
    {"subview moved to the front", [](Scene& s) { s.root->bringSubviewToFront(s.glow); }, true},
    {"subview added", [](Scene& s) {
         // Placed clear of the label, the glow and the group.
         auto extra = std::make_shared<UIView>(CGRect(60, 40, 30, 30));
         extra->setBackgroundColor(UIColor(0.9, 0.9, 0.2, 1));
         s.root->addSubview(extra);
     }, true},
    {"layout asked", [](Scene& s) { s.group->setNeedsLayout(); }, true},
};

TEST(UIWindowCanvasTests, EveryChangeLeavesThePictureOfAWholeRepaint) {
    for (const auto& change : kChanges) {
        SCOPED_TRACE(change.name);
        // A new scene and canvas for each change, so that no change builds on the one before.
        Scene scene;
        UIWindowCanvas canvas;
        ASSERT_EQ(canvas.paint(*scene.root, kWidth, kHeight),
                  (std::vector<UIWindowCanvas::PixelRect>{{0, 0, kWidth, kHeight}}));
        // A mark in a corner that no change touches: a part repaint leaves it, a whole one draws over it.
        cairo_surface_t* image = canvas.image();
        cairo_surface_flush(image);
        const uint32_t corner = pixelAt(image, 1, 158);
        pixelAt(image, 1, 158) = 0xFF00FF00;
        cairo_surface_mark_dirty(image);

        change.make(scene);
        const auto changed = canvas.paint(*scene.root, kWidth, kHeight);
        ASSERT_FALSE(changed.empty());
        const UIWindowCanvas::PixelRect all{0, 0, kWidth, kHeight};
        // Two separate rectangles, as from the two lamps, count as a part repaint just as one
        // small one does.
        EXPECT_EQ(changed.size() == 1 && changed[0] == all, change.whole);
        // The image was fetched before this paint, so the check also relies on the canvas keeping
        // its surface while the size stays the same.
        EXPECT_EQ(pixelAt(image, 1, 158), change.whole ? corner : 0xFF00FF00u);
        // The mark is taken away again, or a part repaint would differ from the fresh picture in
        // this one pixel.
        pixelAt(image, 1, 158) = corner;
        const auto want = freshPixels(*scene.root);
        EXPECT_EQ(differences(pixelsOf(image), want, cairo_image_surface_get_stride(image)), "");
    }
}

TEST(UIWindowCanvasTests, PaintsNothingUntilAViewAsksAndThenOnlyItsRectangle) {
    Scene scene;
    UIWindowCanvas canvas;
    canvas.paint(*scene.root, kWidth, kHeight);
    EXPECT_TRUE(canvas.paint(*scene.root, kWidth, kHeight).empty());

    scene.lamp->setLit(true);
    // The root starts at the origin and the lamp is its direct child, so the lamp's frame is also
    // its rectangle in the picture.
    const std::vector<UIWindowCanvas::PixelRect> lampOnly{{122, 30, 24, 20}};
    EXPECT_EQ(canvas.paint(*scene.root, kWidth, kHeight), lampOnly);
    EXPECT_TRUE(canvas.paint(*scene.root, kWidth, kHeight).empty());

    // A hidden view asking shows nothing new.
    scene.box->setHidden(true);
    // Paints the hiding itself first, so that the next paint has only the hidden view's request to
    // answer.
    canvas.paint(*scene.root, kWidth, kHeight);
    scene.box->setNeedsDisplay();
    EXPECT_TRUE(canvas.paint(*scene.root, kWidth, kHeight).empty());
}

TEST(UIWindowCanvasTests, ANewSizeOrAnInvalidationRepaintsTheWhole) {
    Scene scene;
    UIWindowCanvas canvas;
    canvas.paint(*scene.root, kWidth, kHeight);
    canvas.invalidate();
    // Nothing in the scene changed since the last paint, so the invalidation alone brings the
    // whole back.
    EXPECT_EQ(canvas.paint(*scene.root, kWidth, kHeight),
              (std::vector<UIWindowCanvas::PixelRect>{{0, 0, kWidth, kHeight}}));
    // The root keeps its width of 240; only the picture narrows, and the rectangle reported is the
    // new 120 by 160.
    EXPECT_EQ(canvas.paint(*scene.root, kWidth / 2, kHeight),
              (std::vector<UIWindowCanvas::PixelRect>{{0, 0, kWidth / 2, kHeight}}));
}

}  // namespace
