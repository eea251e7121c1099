#include "ParameterPanelScene.h"

#include "ImageKnob.h"
#include "NSCoder.h"
#include "ScreenStyle.h"
#include "ToggleSwitchSubhowl.h"
#include "UILabel.h"
#include "VUMeter.h"

std::shared_ptr<UIView> ParameterPanelScene::ground() {
    auto view = std::make_shared<UIView>(CGRect(0, 0, width, height));
    view->setBackgroundColor(ScreenStyle::panel());
    return view;
}

void ParameterPanelScene::caption(UIView& panel, const CGRect& frame, const std::string& text) {
    auto label = std::make_shared<UILabel>(frame);
    label->setText(text);
    label->setFont(ScreenStyle::captionFont(17));
    label->setTextColor(ScreenStyle::caption());
    label->setTextAlignment(NSTextAlignment::center);
    panel.addSubview(label);
}

std::shared_ptr<ImageKnob> ParameterPanelScene::knob(UIView& panel, CGPoint center, const std::string& text) {
    auto knob = std::make_shared<ImageKnob>(
        NSCoder(CGRect(center.x - knobSize / 2, center.y - knobSize / 2, knobSize, knobSize)));
    knob->setImageName(ImageKnob::generatedStripName);
    knob->setTotalFrames(ImageKnob::generatedStripFrames);
    panel.addSubview(knob);
    caption(panel, CGRect(center.x - 80, center.y + knobSize / 2 + 4, 160, 24), text);
    return knob;
}

std::shared_ptr<ToggleSwitchSubhowl> ParameterPanelScene::toggle(UIView& panel, CGPoint center, const std::string& text) {
    auto toggle = std::make_shared<ToggleSwitchSubhowl>(NSCoder(CGRect(center.x - 40, center.y - 22, 80, 44)));
    panel.addSubview(toggle);
    caption(panel, CGRect(center.x - 80, center.y + 26, 160, 24), text);
    return toggle;
}

std::shared_ptr<VUMeter> ParameterPanelScene::meter(UIView& panel, const CGRect& frame) {
    auto meter = std::make_shared<VUMeter>(NSCoder(frame));
    panel.addSubview(meter);
    return meter;
}
