// The main screen with its parameter panels drawn off-screen, for a person to look at (<build>/tests/panels/*.png):
// knobs at a preset's values and after a drag, each bit-depth segment, MIDI learn, the panic alert, the pads
// moved by MIDI, and the phone's layout. Probed where the picture must show a change.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ImageKnob.h"
#include "MIDIKnob.h"
#include "MoreController.h"
#include "ParameterValuePair.h"
#include "PresetUIButton.h"
#include "RenderProbe.h"
#include "SXMIDIEvent.h"
#include "SXVerticalPad.h"
#include "StandaloneScene.h"
#include "SubhowlPreset.h"
#include "SynthUIButton.h"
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
    container->midiPanicButton()->callback()(1);
    drain();
    picture("panic_alert");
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
}

}  // namespace
