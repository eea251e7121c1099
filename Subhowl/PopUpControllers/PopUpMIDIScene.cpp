/*
 * Creates the views of the MIDI settings scene at fixed coordinates, adds each to the panel and
 * collects the ones the controller needs as outlets. The scene keeps the views alive; the outlets
 * are weak, so a view must be in the scene before its local pointer goes away. The outlets are
 * connected last, and the callbacks other than those of the buffer segments and the close button
 * are left to the controller.
 */
#include "PopUpMIDIScene.h"

#include "ChannelStepper.h"
#include "PopUpCloseButton.h"
#include "PopUpFrame.h"
#include "PopUpMIDIController.h"
#include "ScreenStyle.h"
#include "SynthUIButton.h"
#include "ToggleSwitch.h"
#include "UILabel.h"
#include "UISegmentedControl.h"
#include "UITableView.h"

namespace {

constexpr double width = PopUpMIDIController::sceneWidth;

std::shared_ptr<UILabel> caption(UIView& scene, const CGRect& frame, const std::string& text, double size = 18) {
    auto label = std::make_shared<UILabel>(frame);
    label->setText(text);
    label->setFont(ScreenStyle::captionFont(size));
    label->setTextColor(ScreenStyle::caption());
    scene.addSubview(label);
    return label;
}

std::shared_ptr<SynthUIButton> button(UIView& scene, const CGRect& frame, const std::string& title) {
    auto made = std::make_shared<SynthUIButton>(NSCoder(frame));
    made->setTitle(title);
    made->setTitleColor(ScreenStyle::caption());
    made->titleLabel()->setFont(ScreenStyle::captionFont(17));
    scene.addSubview(made);
    return made;
}

// Control must be constructible from an NSCoder made from its frame.
template <typename Control>
std::shared_ptr<Control> add(UIView& scene, const CGRect& frame) {
    auto made = std::make_shared<Control>(NSCoder(frame));
    scene.addSubview(made);
    return made;
}

}  // namespace

std::shared_ptr<UIView> PopUpMIDIScene::build(PopUpMIDIController& controller) {
    auto scene = PopUpFrame::build("MIDI SETTINGS", width, PopUpMIDIController::sceneHeight);
    PopUpMIDIController::Outlets o;

    // The text is a placeholder: updateChannelLabel writes the real channel once the view has
    // loaded.
    o.channelLabel = caption(*scene, {20, 52, 300, 28}, "MIDI Channel In: Omni");
    o.channelStepper = add<ChannelStepper>(*scene, {20, 84, 109, 37});
    o.resetButton = button(*scene, {20, 136, 220, 36}, "Reset MIDI Learn");
    o.midiTipsButton = button(*scene, {20, 182, 220, 36}, "MIDI Tips");
    o.restoreFactoryPresets = button(*scene, {20, 228, 220, 36}, "Restore Factory Presets");

    caption(*scene, {340, 52, 300, 24}, "MIDI Sources", 16);
    // At the controller's row height of 44, a table 110 high shows two and a half rows; the rest
    // scroll.
    auto table = std::make_shared<UITableView>(CGRect(340, 78, 300, 110));
    table->setBackgroundColor(UIColor::white(0.08, 1));
    scene->addSubview(table);
    o.inputTable = table;
    o.sleepToggle = add<ToggleSwitch>(*scene, {340, 196, 60, 31});
    caption(*scene, {408, 196, 230, 31}, "Don't Sleep", 16);
    o.backgroundAudioToggle = add<ToggleSwitch>(*scene, {340, 236, 60, 31});
    auto energy = caption(*scene, {408, 230, 232, 44},
                          "Background Audio: keeps playing while the window is hidden, using more power", 14);
    energy->setNumberOfLines(2);
    o.energyLabel = energy;

    caption(*scene, {20, 280, 110, 36}, "Buffer Size", 16);
    // The order of the titles matters: bufferSizeChanged adds 5 to the index, and
    // bufferSegmentCount has to match the six entries.
    auto buffer = std::make_shared<UISegmentedControl>(std::vector<std::string>{"32", "64", "128", "256", "512", "1024"});
    // 660 - 150 = 510 wide from x = 130 ends at 640, level with the table's right edge.
    buffer->setFrame(CGRect(130, 282, width - 150, 32));
    buffer->addTarget(std::static_pointer_cast<PopUpMIDIController>(controller.shared_from_this()),
                      &PopUpMIDIController::bufferSizeChanged, UIControlEvents::valueChanged);
    scene->addSubview(buffer);
    o.bufferSizeSegmentedControl = buffer;

    PopUpCloseButton::add(*scene, controller, &PopUpMIDIController::closeButton);
    controller.connectOutlets(o);
    return scene;
}
