// The main screen with its parameter panels drawn off-screen, for a person to look at (<build>/tests/panels/*.png):
// knobs at a preset's values and after a drag, each bit-depth segment, MIDI learn, the panic alert, the pads
// moved by MIDI, and the phone's layout. Probed where the picture must show a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ImageKnob.h"
#include "MIDIKnob.h"
#include "MoreController.h"
#include "ParameterValuePair.h"
#include "PresetUIButton.h"
#include "RenderProbe.h"
#include "SXMIDIEvent.h"
#include "SXVerticalPad.h"
#include "StandaloneScene.h"
#include "ScreenStyle.h"
#include "SubhowlPreset.h"
#include "SynthUIButton.h"
#include "TouchPoint.h"
#include "UISegmentedControl.h"

namespace {

using P = BaseParameter;

class PanelScreenRenderTests : public StandaloneScene {
protected:
    std::shared_ptr<UIImage> picture(const std::string& name) { return savePicture("panels", name); }
    void start() {
        writeSettings({{"firstRun", false}});
        launchApp();
        advance(2.0);  // the mod wheel's marker has gone down to its rest
    }
    // The view's middle in window points.
    CGPoint middle(const UIView& view) const {
        return view.convert(CGPoint{view.bounds().width() / 2, view.bounds().height() / 2}, nullptr);
    }
    void tap(const UIView& view) {
        window->tap(middle(view));
        drain();
    }
    void midiMessage(std::vector<std::uint8_t> bytes) {
        SXManager::midi()->handleMIDIMessage(SXMIDIEvent(std::move(bytes), 0), 1);
        drain();
    }
    static bool sameAt(const UIImage& a, const UIImage& b, CGPoint p) {
        return RenderProbe::near(RenderProbe::pixel(a, int(p.x), int(p.y)), RenderProbe::pixel(b, int(p.x), int(p.y)));
    }
    // Whether the two pictures differ anywhere over the view.
    static bool changedOver(const UIImage& a, const UIImage& b, const UIView& view) {
        for (CGFloat x = 0; x < view.bounds().width(); x += 2)
            for (CGFloat y = 0; y < view.bounds().height(); y += 2)
                if (!sameAt(a, b, view.convert(CGPoint{x, y}, nullptr))) return true;
        return false;
    }
    std::shared_ptr<ImageKnob> volumeKnob() { return container->mainController()->outlets().masterVolumeKnob.lock(); }
    // The mod wheel at rest shows its handle as a handle drawn alone on the pad's ground shows it.
    void expectModWheelHandleWhole(const std::string& name);
    std::shared_ptr<ImageKnob> cutoffKnob() { return container->moreController()->outlets().cutoffKnob.lock(); }
};

TEST_F(PanelScreenRenderTests, TheMainPanelAtAPresetsValuesAndAfterADrag) {
    start();
    auto preset = SubhowlPreset::make("Pictured");
    SubhowlPreset::Pairs pairs;
    for (const auto& [which, value] : std::vector<std::pair<BaseParameter, float>>{
             {P::volume, 0.2f}, {P::length, 0.5f}, {P::modDepth, 0.8f}, {P::modTime, 1.0f}, {P::glide, 0.0f},
             {P::distortEnable, 1.0f}, {P::distortAmount, 0.65f}, {P::superSustainEnable, 0.0f}})
        pairs.push_back(ParameterValuePair::make(BaseParameter::productPrefix + which.identifier(), value));
    preset->setParameterValues(std::move(pairs));
    container->conductor()->loadPreset(preset, true);
    drain();
    const auto atPreset = picture("main_panel_preset");

    auto knob = volumeKnob();
    const CGPoint centre = middle(*knob);
    auto finger = window->touchDown(centre);
    window->touchMove(finger, {centre.x, centre.y - 120});
    window->touchUp(finger, {centre.x, centre.y - 120});
    drain();
    EXPECT_NEAR(knob->knobValue(), 0.8, 0.01);
    const auto dragged = picture("main_panel_after_drag");
    // The knob's strip shows another frame; the knob beside it is drawn as before.
    EXPECT_TRUE(changedOver(*atPreset, *dragged, *knob));
    EXPECT_FALSE(changedOver(*atPreset, *dragged, *container->mainController()->outlets().lengthKnob.lock()));
}

TEST_F(PanelScreenRenderTests, TheMorePanelAtEachBitDepth) {
    start();
    container->showChildView(ChildView::moreView);
    drain();
    auto selector = container->moreController()->outlets().bitRateSegmentControl.lock();
    for (int segment = 0; segment < 4; ++segment) {
        selector->setSelectedSegmentIndex(segment);
        selector->sendActions(UIControlEvents::valueChanged);
        drain();
        EXPECT_EQ(selector->selectedSegmentIndex(), segment);
        picture("more_panel_segment_" + std::to_string(segment));
    }
}

TEST_F(PanelScreenRenderTests, LearnModeWithItsKnobsAndMessages) {
    start();
    container->showChildView(ChildView::moreView);
    drain();
    tap(*container->midiLearnButton());
    const auto learning = picture("learn_touch_a_knob");
    tap(*cutoffKnob());
    const auto active = picture("learn_move_a_control");
    EXPECT_TRUE(changedOver(*learning, *active, *cutoffKnob()));
    midiMessage({0xB0, 74, 100});
    EXPECT_FALSE(changedOver(*learning, *picture("learn_assigned"), *cutoffKnob()));
    tap(*container->midiLearnButton());
    picture("learn_off");
    midiMessage({0xB0, 74, 20});
    picture("learned_controller_moved_the_knob");
    EXPECT_FLOAT_EQ(float(cutoffKnob()->knobValue()), 20.0f / 127);
}

TEST_F(PanelScreenRenderTests, ThePanicAlert) {
    start();
    const auto before = RenderProbe::render(*window, 1);
    container->midiPanicButton()->callback()(1);
    drain();
    const auto shown = picture("panic_alert");
    auto alert = container->presentedViewController();
    ASSERT_NE(alert, nullptr);
    ASSERT_FALSE(alert->view()->subviews().empty());
    const auto& panel = *alert->view()->subviews()[0];
    const CGRect box = panel.convert(panel.bounds(), nullptr);
    // The screen dims around the alert's box, which shows on its own ground its title and message, two lines of
    // text one above the other, and below them its button's caption.
    const CGPoint outside{box.minX() / 2, box.midY()};
    EXPECT_LT(RenderProbe::pixel(*shown, int(outside.x), int(outside.y)).red,
              RenderProbe::pixel(*before, int(outside.x), int(outside.y)).red * 0.8 + 0.001);
    const CGColor ground = UIColor::white(0.17, 1).cgColor();
    EXPECT_TRUE(RenderProbe::near(RenderProbe::pixel(*shown, int(box.minX() + 14), int(box.minY() + 8)), ground));
    auto rowHasText = [&](int y) {
        for (int x = int(box.minX() + 4); x < int(box.maxX() - 4); ++x)
            if (!RenderProbe::near(RenderProbe::pixel(*shown, x, y), ground, 0.1)) return true;
        return false;
    };
    std::vector<std::pair<int, int>> lines;  // rows of text, top to bottom
    for (int y = int(box.minY() + 2); y < int(box.maxY() - 2); ++y) {
        if (!rowHasText(y)) continue;
        if (!lines.empty() && lines.back().second == y - 1) lines.back().second = y;
        else lines.push_back({y, y});
    }
    ASSERT_GE(lines.size(), 3u) << "title, message and the button's caption";
    EXPECT_GE(lines[0].second - lines[0].first, 8) << "the title";
    EXPECT_GE(lines[1].second - lines[1].first, 6) << "the message";
    EXPECT_GE(lines.back().second - lines.back().first, 6) << "the button's caption";
}

TEST_F(PanelScreenRenderTests, ThePadsMovedByModWheelAndPitchBendMessages) {
    start();
    const auto still = picture("pads_at_rest");
    midiMessage({0xB0, 1, 127});
    midiMessage({0xE0, 0, 0});  // bent all the way down
    const auto moved = picture("pads_moved_by_midi");
    EXPECT_TRUE(changedOver(*still, *moved, *container->modWheelPad()));
    EXPECT_TRUE(changedOver(*still, *moved, *container->pitchPad()));
}

// What a view's handle draws over a scene: where the scene's picture changes when the handle is hidden.
CGRect handleInk(UIView& scene, UIView& handle, CGFloat scale) {
    const auto shown = RenderProbe::render(scene, scale);
    handle.setHidden(true);
    const auto hidden = RenderProbe::render(scene, scale);
    handle.setHidden(false);
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
    for (int y = 0; y < shown->cgImage()->height(); ++y)
        for (int x = 0; x < shown->cgImage()->width(); ++x)
            if (!RenderProbe::near(RenderProbe::pixel(*shown, x, y), RenderProbe::pixel(*hidden, x, y))) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    return x1 < 0 ? CGRect::zero() : CGRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

void PanelScreenRenderTests::expectModWheelHandleWhole(const std::string& name) {
    auto holder = std::make_shared<UIView>(CGRect(0, 0, 120, 120));
    holder->setBackgroundColor(ScreenStyle::padGround());
    auto alone = std::make_shared<TouchPoint>(CGRect(31, 31, 58, 58));
    alone->setOpaque(false);
    holder->addSubview(alone);
    const CGRect whole = handleInk(*holder, *alone, 1);
    ASSERT_GT(whole.height(), 20);
    auto pad = container->modWheelPad();
    ASSERT_EQ(pad->verticalValue(), 0);
    picture(name);
    const CGRect shown = handleInk(*window, *pad->touchPointView(), 1);
    EXPECT_GE(shown.height(), whole.height() - 1) << "the handle is cut off";
    EXPECT_LT(shown.maxY(), window->bounds().height()) << "drawn from " << shown.minY() << ", whole " << whole.minY()
                                                       << " to " << whole.maxY() << " in its frame";
}

// At rest the mod wheel's handle sits at the bottom of its pad, its centre below the pad's edge: the layout leaves
// it room to show whole.
TEST_F(PanelScreenRenderTests, TheModWheelsHandleShowsWholeAtTheBottomOfItsPad) {
    start();
    expectModWheelHandleWhole("mod_wheel_at_rest");
}

TEST_F(PanelScreenRenderTests, OnThePhoneTheModWheelsHandleShowsWholeAtTheBottomOfItsPad) {
    UIDevice::current().setUserInterfaceIdiom(UIUserInterfaceIdiom::phone);
    UIScreen::main().setBounds({0, 0, 812, 375});
    start();
    expectModWheelHandleWhole("phone_mod_wheel_at_rest");
}

TEST_F(PanelScreenRenderTests, ThePhoneLayoutWithEachPanel) {
    UIDevice::current().setUserInterfaceIdiom(UIUserInterfaceIdiom::phone);
    UIScreen::main().setBounds({0, 0, 812, 375});
    writeSettings({{"firstRun", false}, {"launches", 5}});
    launchApp();
    drain();
    for (ChildView shown : {ChildView::mainView, ChildView::moreView}) {
        container->showChildView(shown);
        drain();
        picture(shown == ChildView::mainView ? "phone_main_panel" : "phone_more_panel");
        // Every control of the panel lies within the panels' area.
        auto& panel = shown == ChildView::mainView ? static_cast<ControlPanel&>(*container->mainController())
                                                   : static_cast<ControlPanel&>(*container->moreController());
        const CGRect area = container->topContainerView()->convert(container->topContainerView()->bounds(), nullptr);
        for (const auto& control : panel.controls()) {
            auto view = std::dynamic_pointer_cast<UIView>(control);
            ASSERT_NE(view, nullptr);
            const CGRect frame = view->convert(view->bounds(), nullptr);
            EXPECT_TRUE(area.contains(frame)) << control->parameter()->baseParameter().identifier();
        }
    }

    // The captions' letters stand apart at the phone's small size: in "Learn" the "r" and the "n" do not run
    // together into an "m" (a column of the button's ground lies between them).
    const auto shown = RenderProbe::render(*window, 1);
    auto learn = container->midiLearnButton();
    const CGRect button = learn->convert(learn->bounds(), nullptr).insetBy(3, 3);
    const CGColor ground = RenderProbe::pixel(*shown, int(button.minX()), int(button.midY()));
    auto unlike = [&](int x) {  // how far the column's most different pixel is from the ground
        double most = 0;
        for (int y = int(button.minY()); y < int(button.maxY()); ++y)
            most = std::max(most, std::abs(RenderProbe::pixel(*shown, x, y).red - ground.red));
        return most;
    };
    int first = -1, last = -1;
    for (int x = int(button.minX()); x < int(button.maxX()); ++x)
        if (unlike(x) > 0.3) {
            if (first < 0) first = x;
            last = x;
        }
    ASSERT_GT(last - first, 10) << "no caption";
    double gap = 1;
    for (int x = (first + last) / 2; x < last; ++x) gap = std::min(gap, unlike(x));
    EXPECT_LT(gap, 0.05) << "the caption's last letters touch";
}

}  // namespace
