// Renders a few composed scenes the way the app's drawing kits paint (fitted canvas, shadows in base space,
// gradient fills, inner shadows, centred text) and writes them as PNGs under the build tree for a person to look
// at: <build>/tests/ui-scenes/*.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <numbers>

#include "BuildTreePaths.h"
#include "NSShadow.h"
#include "NSString.h"
#include "RenderProbe.h"
#include "UIBezierPath.h"
#include "UIGraphics.h"
#include "UIImageView.h"
#include "UIView.h"

namespace {
// Creating a folder that exists already is no error, so repeated runs write into the same one.
std::filesystem::path sceneFolder() {
    auto folder = std::filesystem::path(SX_TEST_BINARY_DIR) / "ui-scenes";
    std::filesystem::create_directories(folder);
    return folder;
}

// The context takes shadow offset and blur in base space, untouched by the current transform, so
// the caller passes the factor its drawing is scaled by. At a scale of 0.5 a blur of 8 is set as
// 4.
void apply(CGContext& c, const NSShadow& s, CGFloat scale) {
    c.setShadow({s.shadowOffset.width * scale, s.shadowOffset.height * scale}, s.shadowBlurRadius * scale,
                s.shadowColor ? std::optional(s.shadowColor->cgColor()) : std::nullopt);
}

// Paints a shadow inside the path by keeping the part of the shape that its own displaced, blurred
// shadow does not cover. With an offset of (0, 2) that is a soft band along the edge the shadow
// moves away from. The outer layer isolates the blending from what is already on the canvas; the
// inner one makes the filled shape cast its shadow as a unit.
void innerShadow(CGContext& c, const UIBezierPath& path, const NSShadow& s, CGFloat scale) {
    c.saveGState();
    c.clip(path.bounds());
    // Turns off a shadow the caller may have set, which the outer layer would otherwise cast as
    // well.
    c.setShadow({0, 0}, 0, std::nullopt);
    // The shadow must have a colour here. Its alpha is applied once, to the finished outer layer.
    c.setAlpha(s.shadowColor->alpha());
    c.beginTransparencyLayer();
    // Opaque, so that shape and shadow cancel fully where they overlap. With an alpha of 0.6 the
    // middle would keep 0.6 * (1 - 0.6) = 0.24 of the fill instead of nothing.
    const UIColor opaque = s.shadowColor->withAlphaComponent(1);
    apply(c, NSShadow(opaque, s.shadowOffset, s.shadowBlurRadius), scale);
    // Must be set before the inner layer begins: it governs how that layer is composited when it
    // ends, not how the path is filled within it.
    c.setBlendMode(CGBlendMode::sourceOut);
    c.beginTransparencyLayer();
    opaque.setFill();
    path.fill();
    c.endTransparencyLayer();
    c.endTransparencyLayer();
    c.restoreGState();
}

// Interpolates each component linearly, alpha included: f = 0 gives a, f = 1 gives b. Both must be
// colours with components, not patterns. Reds of 0.235 and 0.282 at f = 0.5 give 0.2585.
UIColor mixed(const UIColor& a, const UIColor& b, CGFloat f) {
    CGFloat r1, g1, b1, a1, r2, g2, b2, a2;
    a.getRed(&r1, &g1, &b1, &a1);
    b.getRed(&r2, &g2, &b2, &a2);
    return {(1 - f) * r1 + f * r2, (1 - f) * g1 + f * g2, (1 - f) * b1 + f * b2, (1 - f) * a1 + f * a2};
}

// A knob on a 130 x 132 canvas: dark body, indicator bar with a small glow inside a group with a large glow.
void drawKnob(CGContext& c, CGRect frame, CGFloat value) {
    // The smaller ratio keeps the whole canvas inside the frame without distortion. A 90 x 90
    // frame gives min(0.692, 0.682) = 0.682, and the translation below splits the 1.4 left over in
    // width between both sides.
    const CGFloat scale = std::min(frame.width() / 130, frame.height() / 132);
    const UIColor indicator(0.855, 0.914, 0.918, 1);
    c.saveGState();
    c.translateBy(frame.minX() + (frame.width() - 130 * scale) / 2, frame.minY() + (frame.height() - 132 * scale) / 2);
    c.scaleBy(scale, scale);
    c.translateBy(0, 1);
    UIColor::white(0.169, 1).setFill();
    UIBezierPath::ovalIn(CGRect(13, 13, 102, 102)).fill();
    c.saveGState();
    // Set before the layer begins, so the large glow surrounds the finished group, small glow
    // included, rather than each drawing in it.
    apply(c, NSShadow(indicator.withAlphaComponent(0.5), {0, 0}, 11), scale);
    c.beginTransparencyLayer();
    c.saveGState();
    c.translateBy(64, 64);
    // Value 0 turns the bar to 240 degrees, 0.5 to 360, which is straight up, and 1 to 480, the
    // same as 120: a sweep of 240 degrees through the top.
    c.rotate((240 + 240 * value) * std::numbers::pi / 180);
    c.saveGState();
    apply(c, NSShadow(indicator.withAlphaComponent(0.5), {0, 0}, 8), scale);
    indicator.setFill();
    // The bar lies at negative y, above the pivot, from 17.31 to 53.11 away from it, so the
    // rotation swings it around the centre.
    UIBezierPath::rect(CGRect(-3.42, -53.11, 6.95, 35.8)).fill();
    c.restoreGState();
    c.restoreGState();
    c.endTransparencyLayer();
    c.restoreGState();
    c.restoreGState();
}

// A fader thumb on a 42 x 160 canvas: gradient with a shared-location stop and an outer shadow, glowing line,
// veil with an inner shadow.
void drawSlider(CGContext& c, CGFloat position) {
    const UIColor t0(0.235, 0.235, 0.252, 1), t1(0.282, 0.282, 0.303, 1), t2(0.243, 0.243, 0.263, 1),
        t3(0.388, 0.388, 0.409, 1), glow(141 / 255.0, 158 / 255.0, 154 / 255.0, 1);
    const NSShadow thumbShadow(UIColor::black().withAlphaComponent(0.31), {0, 3}, 3);
    for (CGFloat y : {45, 28, 11, 78, 61, 111, 95, 145, 128}) {
        UIColor(0.804, 0.8, 0.792, 0.3).setFill();
        UIBezierPath::rect(CGRect(2, y, 38, 2)).fill();
    }
    UIColor::white(0.133, 1).setFill();
    UIBezierPath::roundedRect(CGRect(18, 5, 6, 150), 2).fill();
    c.saveGState();
    // Puts the origin where the glowing line crosses the thumb. With position 60 it is at y =
    // 73.5, and the body, from -13.5 to 14.5, covers 60...88.
    c.translateBy(21, position + 13.5);
    const auto body = UIBezierPath::roundedRect(CGRect(-20, -13.5, 40, 28), 4);
    // The two stops at 0.1 make a hard edge: the colour jumps there from t0 to the halfway mix.
    // The gradient is drawn from the bottom up, so the edge lies 0.1 * 28 = 2.8 above the lower
    // end.
    const CGGradient gradient({t0.cgColor(), mixed(t0, t1, 0.5).cgColor(), t1.cgColor(), t2.cgColor(), t3.cgColor()},
                              {0.1, 0.1, 0.19, 0.61, 1});
    c.saveGState();
    apply(c, thumbShadow, 1);
    c.beginTransparencyLayer();
    // Clipping inside the layer cuts the gradient to the body but spares the shadow, which is cast
    // outside it when the layer ends. A clip set before the layer would cut the shadow off too.
    body.addClip();
    c.drawLinearGradient(gradient, {0, 14.5}, {0, -13.5});
    c.endTransparencyLayer();
    c.restoreGState();
    c.saveGState();
    apply(c, NSShadow(glow, {0, 0}, 6), 1);
    glow.setFill();
    UIBezierPath::rect(CGRect(-16, -1.5, 32, 3)).fill();
    c.restoreGState();
    c.saveGState();
    apply(c, thumbShadow, 1);
    UIColor(0, 0, 0, 0.042).setFill();
    body.fill();
    c.restoreGState();
    innerShadow(c, body, NSShadow(UIColor::black().withAlphaComponent(0.98), {-1, -1}, 2), 1);
    c.restoreGState();
}

// A labelled rounded button: fill, inner shadow, text centred by measuring its block.
void drawButton(CGContext& c, CGRect r, const std::string& text, bool on) {
    const auto shape = UIBezierPath::roundedRect(r, 6);
    (on ? UIColor(0.341, 0.349, 0.345, 1) : UIColor::white(0.2, 1)).setFill();
    shape.fill();
    innerShadow(c, shape, NSShadow(UIColor::black().withAlphaComponent(0.6), {0, 2}, 4), 1);
    const NSStringAttributes attrs{UIFont::make("AvenirNext-Regular", 13), on ? UIColor::white() : UIColor::lightGray(),
                                   NSParagraphStyle{NSTextAlignment::center}};
    // Measured with unlimited height at the button's width, so wrapped lines count towards h.
    const CGFloat h = NSString(text)
                          .boundingRect({r.width(), std::numeric_limits<CGFloat>::max()},
                                        NSStringDrawingOptions::usesLineFragmentOrigin, attrs)
                          .size.height;
    c.saveGState();
    // Text taller than the button gets a negative offset below and would stick out at top and
    // bottom without this clip.
    c.clip(r);
    NSString(text).draw(CGRect(r.minX(), r.minY() + (r.height() - h) / 2, r.width(), h), attrs);
    c.restoreGState();
}

// A view whose content is painted by a function given at construction, so each part of the panel
// can supply its drawing inline.
class DrawingView : public UIView {
public:
    DrawingView(CGRect frame, std::function<void(CGContext&, CGRect)> paint) : UIView(frame), paint_(std::move(paint)) {}
    void draw(const CGRect& rect) override {
        // Without a current context nothing is painted.
        if (CGContext* c = UIGraphicsGetCurrentContext()) paint_(*c, rect);
    }

private:
    std::function<void(CGContext&, CGRect)> paint_;
};

// A small panel: rounded bordered card clipping its content, two buttons, wrapped text, an image view, a faded badge.
std::shared_ptr<UIView> coloured_panel() {
    auto root = std::make_shared<UIView>(CGRect(0, 0, 320, 200));
    root->setBackgroundColor(UIColor::white(0.12, 1));
    auto card = std::make_shared<UIView>(CGRect(10, 10, 300, 180));
    card->setBackgroundColor(UIColor::white(0.18, 1));
    card->layer().setCornerRadius(14);
    card->layer().setBorderWidth(2);
    card->layer().setBorderColor(UIColor(0.855, 0.914, 0.918, 1).cgColor());
    // Needed for the rounded corners to cut the content and for the badge, which reaches 30 past
    // the card both ways.
    card->setClipsToBounds(true);
    root->addSubview(card);

    card->addSubview(std::make_shared<DrawingView>(CGRect(12, 12, 70, 34), [](CGContext& c, CGRect r) {
        drawButton(c, r, "Hold", true);
    }));
    card->addSubview(std::make_shared<DrawingView>(CGRect(90, 12, 70, 34), [](CGContext& c, CGRect r) {
        drawButton(c, r, "Mono", false);
    }));
    card->addSubview(std::make_shared<DrawingView>(CGRect(12, 56, 150, 110), [](CGContext&, CGRect r) {
        const NSStringAttributes attrs{UIFont::make("AvenirNextCondensed-Regular", UIFont::systemFontSize),
                                       UIColor::white(0.85, 1), NSParagraphStyle{NSTextAlignment::center}};
        NSString("A sub-bass voice with a resonant filter, drawn off-screen and wrapped by word.").draw(r, attrs);
    }));

    auto picture = RenderProbe::render({40, 20}, 1, [](CGContext& c) {
        const CGGradient g({CGColor{0.9, 0.5, 0.1, 1}, CGColor{0.2, 0.3, 0.9, 1}}, {});
        c.drawLinearGradient(g, {0, 0}, {40, 20});
    });
    auto imageView = std::make_shared<UIImageView>(CGRect(175, 12, 110, 80));
    imageView->setImage(picture);
    // The 40 x 20 picture grows by min(110 / 40, 80 / 20) = 2.75 to 110 x 55, leaving black bands
    // of 12.5 above and below.
    imageView->setContentMode(UIViewContentMode::scaleAspectFit);
    imageView->setBackgroundColor(UIColor::black());
    card->addSubview(imageView);

    auto knob = std::make_shared<DrawingView>(CGRect(190, 95, 80, 80), [](CGContext& c, CGRect r) { drawKnob(c, r, 0.8); });
    // Scales about the view's centre, so the 80 wide knob shows 72 wide in the same place.
    knob->setTransform(CGAffineTransform::makeScale(0.9, 0.9));
    card->addSubview(knob);

    auto badge = std::make_shared<UIView>(CGRect(270, 150, 60, 60));  // hangs over the card's corner: clipped
    badge->setBackgroundColor(UIColor::orange());
    badge->setAlpha(0.6);
    badge->layer().setCornerRadius(30);
    card->addSubview(badge);
    return root;
}
}  // namespace

TEST(UISceneRender, WritesComposedScenesAsPNG) {
    const auto folder = sceneFolder();

    auto knobs = RenderProbe::render({300, 110}, 2, [](CGContext& c) {
        UIColor::white(0.1, 1).setFill();
        c.fill(CGRect(0, 0, 300, 110));
        // Frames start at x = 10, 105 and 200, with values 0, 0.5 and 1: both ends of the sweep
        // and its middle.
        for (int i = 0; i < 3; ++i) drawKnob(c, CGRect(10 + 95 * i, 10, 90, 90), i * 0.5);
    });
    RenderProbe::writePNG(*knobs, (folder / "knobs.png").string());
    // The indicator of the middle knob (value 0.5) points straight up from its centre.
    const double cx = 10 + 95 + 45, cy = 10 + 45;
    // 25 points above the centre lies on the bar, which at this scale spans roughly 12 to 36 from
    // the pivot.
    EXPECT_GT(RenderProbe::pixel(*knobs, int(2 * cx), int(2 * (cy - 25))).red, 0.8);
    // The same distance below shows the dark body, so a bar turned upside down fails here.
    EXPECT_LT(RenderProbe::pixel(*knobs, int(2 * cx), int(2 * (cy + 25))).red, 0.3);

    auto slider = RenderProbe::render({42, 160}, 3, [](CGContext& c) {
        UIColor::white(0.1, 1).setFill();
        c.fill(CGRect(0, 0, 42, 160));
        drawSlider(c, 60);
    });
    RenderProbe::writePNG(*slider, (folder / "slider.png").string());
    // The line covers y = 72...75 for position 60; the gradient around it has no green above
    // 0.409.
    EXPECT_GT(RenderProbe::pixel(*slider, 3 * 21, 3 * 74).green, 0.5);  // the glowing line across the thumb

    auto panel = coloured_panel();
    RenderProbe::writePNG(*RenderProbe::render(*panel, 2), (folder / "panel.png").string());
    // Only a rough check that an image was written; its look is left to the person viewing it.
    EXPECT_TRUE(std::filesystem::file_size(folder / "panel.png") > 1000);
}
