// What every kit shares: no drawing without a context, the fitted canvas and the shadows that follow its scale.
#include <gtest/gtest.h>

#include "AllKits.h"
#include "LFOPickerStyleKit.h"
#include "StyleKitDrawing.h"
#include "SynthWaveKit.h"
#include "UIGraphics.h"

using namespace KitRenders;

namespace {

// A kit draws into the current context only: with none, it draws nowhere, not even into a context that was
// current a moment before, and it leaves none behind. The same kits draw when the context is current.
TEST(StyleKits, DrawNothingWithoutACurrentContext) {
    ASSERT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    auto drawAll = [] {
        for (const CanvasKit& kit : canvasKits()) kit.draw(CGRect(0, 0, kit.canvas.width, kit.canvas.height));
        LFOPickerStyleKit::drawLFOWaveformPicker(CGRect(0, 0, 100, 40), 0.5);
        SynthWaveKit::drawSynthWavePicker(1);
    };
    auto drawnPixels = [](const UIImage& image) {
        int drawn = 0;
        for (int y = 0; y < image.cgImage()->height(); ++y)
            for (int x = 0; x < image.cgImage()->width(); ++x)
                if (RenderProbe::pixel(image, x, y).alpha > 0) ++drawn;
        return drawn;
    };
    bool nothingCurrent = false;
    const auto untouched = RenderProbe::render({200, 200}, 1, [&](CGContext& context) {
        UIGraphicsPopContext();
        drawAll();
        nothingCurrent = UIGraphicsGetCurrentContext() == nullptr;
        UIGraphicsPushContext(context);
    });
    EXPECT_TRUE(nothingCurrent);
    EXPECT_EQ(drawnPixels(*untouched), 0);
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    EXPECT_GT(drawnPixels(*RenderProbe::render({200, 200}, 1, [&](CGContext&) { drawAll(); })), 1000);
}

// Each kit leaves the context's state as it found it: a fill drawn afterwards lands untransformed, unshadowed.
TEST(StyleKits, RestoreTheContextTheyWereGiven) {
    for (const CanvasKit& kit : canvasKits()) {
        const auto image = RenderProbe::render({300, 300}, 1, [&](CGContext& c) {
            c.setFillColor({0, 0, 1, 1});
            kit.draw(CGRect(10, 10, kit.canvas.width * 1.5, kit.canvas.height * 1.5));
            UIBezierPath::rect(CGRect(290, 290, 10, 10)).fill();
            EXPECT_EQ(c.ctm().a, 1) << kit.name;
            EXPECT_EQ(c.alpha(), 1) << kit.name;
        });
        EXPECT_TRUE(RenderProbe::near(RenderProbe::pixel(*image, 295, 295), {0, 0, 1, 1})) << kit.name;
        EXPECT_TRUE(RenderProbe::near(RenderProbe::pixel(*image, 288, 295), {0, 0, 0, 0})) << kit.name;
    }
}

// Drawn into a frame twice the canvas, a kit must look as it does at its canvas size on a 2x screen: the shadows
// grow with the frame as the shapes do.
TEST(StyleKits, ShadowsScaleWithTheFrame) {
    for (const CanvasKit& kit : canvasKits()) {
        const auto twiceTheFrame = render(kit.canvas, 2, 1, kit.draw);
        const auto twiceTheScale = render(kit.canvas, 1, 2, kit.draw);
        const Difference d = difference(*twiceTheFrame, *twiceTheScale);
        EXPECT_LT(d.mean, 0.004) << kit.name;
        EXPECT_LT(d.largest, 0.25) << kit.name;
    }
}

struct PlacementCase {
    const char* name;
    CGSize image;
    CGRect frame;
    ResizingBehavior resizing;
    CGPoint onKnob;     // inside the off knob where the canvas lands
    CGPoint offCanvas;  // where a misplaced canvas would paint
};

// The toggle switch's off knob (oval 3...29 x 2...28 of its 60 x 31 canvas) shows where the prologue put the canvas.
TEST(StyleKits, PrologueFitsTheCanvasIntoTheFrame) {
    const UIColor knob(0.306, 0.306, 0.325, 1);
    for (const PlacementCase& c : {
             PlacementCase{
                 "fit_120_wide_30_in", {120, 31}, {0, 0, 120, 31}, ResizingBehavior::uniformFit, {46, 15}, {16, 15}},
             PlacementCase{"zero_frame_canvas_at_origin",
                           {120, 62},
                           {0, 0, 0, 0},
                           ResizingBehavior::uniformFit,
                           {16, 15},
                           {32, 30}},
             PlacementCase{
                 "frame_equal_to_canvas", {60, 31}, {0, 0, 60, 31}, ResizingBehavior::uniformFit, {16, 15}, {46, 15}},
             PlacementCase{"no_scale_overflows_small_frame",
                           {60, 31},
                           {15, 10.5, 30, 10},
                           ResizingBehavior::noScale,
                           {16, 15},
                           {46, 15}},
             PlacementCase{
                 "free_scale_wide", {120, 31}, {0, 0, 120, 31}, ResizingBehavior::freeScale, {32, 15}, {62, 15}},
         }) {
        const auto image = RenderProbe::render(
            c.image, 1, [&](CGContext&) { ToggleSwitchStyleKit::drawToggleSwitch(c.frame, c.resizing, false); });
        EXPECT_TRUE(RenderProbe::near(pixelAt(*image, c.onKnob), knob.cgColor(), 0.05)) << c.name;
        EXPECT_FALSE(RenderProbe::near(pixelAt(*image, c.offCanvas), knob.cgColor(), 0.05)) << c.name;
    }
}

}  // namespace
