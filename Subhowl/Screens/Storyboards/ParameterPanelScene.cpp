/*
 * Makes the controls of the parameter panels and converts the pad's layout to the phone's. Each
 * control's position goes through place(), while knobs and switches take their size from a fixed
 * pair, one for each device, since scaling them with the rows would make them too small. The
 * pieces add themselves and their caption to the panel they are given and return the control for
 * the scene's outlets.
 */
#include "ParameterPanelScene.h"

#include "FittingView.h"
#include "ImageKnob.h"
#include "NSCoder.h"
#include "ScreenStyle.h"
#include "ToggleSwitchSubhowl.h"
#include "UILabel.h"
#include "VUMeter.h"

namespace {

// The pad's two rows of controls are centred at these heights; on the phone they are brought to these.
constexpr CGFloat padFirstRow = 110, padSecondRow = 300;
constexpr CGFloat phoneFirstRow = 46, phoneSecondRow = 128;
// 82 / 190, about 0.43: the rows are 190 points apart on the pad and 82 on the phone.
constexpr CGFloat phoneRowScale = (phoneSecondRow - phoneFirstRow) / (padSecondRow - padFirstRow);
constexpr CGFloat phoneWidthScale = ParameterPanelScene::phoneWidth / ParameterPanelScene::padWidth;
// Free-standing controls (names, arrows, selectors) keep more of their height than the rows' spacing gives.
constexpr CGFloat phoneControlHeightScale = 0.6;

void addCaption(UIView& panel, const CGRect& frame, double fontSize, const std::string& text) {
    auto label = std::make_shared<UILabel>(frame);
    label->setText(text);
    label->setFont(ScreenStyle::captionFont(fontSize));
    label->setTextColor(ScreenStyle::caption());
    label->setTextAlignment(NSTextAlignment::center);
    panel.addSubview(label);
}

}  // namespace

CGPoint ParameterPanelScene::place(CGPoint p) const {
    if (!phone_) return p;
    // Measured from the first row, so that both rows land exactly: 110 gives 46 and 300 gives 46 +
    // 190 * 82 / 190 = 128.
    return {p.x * phoneWidthScale, phoneFirstRow + (p.y - padFirstRow) * phoneRowScale};
}

CGRect ParameterPanelScene::place(const CGRect& frame) const {
    if (!phone_) return frame;
    // Only the centre moves with the rows; the height has its own factor. A label 40 high becomes
    // 24, where the rows' factor would leave about 17.
    const CGPoint centre = place(CGPoint{frame.midX(), frame.midY()});
    const CGFloat width = frame.width() * phoneWidthScale, height = frame.height() * phoneControlHeightScale;
    return CGRect(centre.x - width / 2, centre.y - height / 2, width, height);
}

std::shared_ptr<FittingView> ParameterPanelScene::ground() const {
    const CGRect frame = phone_ ? CGRect(0, 0, phoneWidth, phoneHeight) : CGRect(0, 0, padWidth, padHeight);
    // View and content start at the same size, so the content is shown unscaled until the panel is
    // resized or insets take room.
    auto view = std::make_shared<FittingView>(frame, std::make_shared<UIView>(frame));
    view->setBackgroundColor(ScreenStyle::panel());
    return view;
}

void ParameterPanelScene::caption(UIView& panel, const CGRect& frame, const std::string& text) const {
    addCaption(panel, place(frame), fontSize(17), text);
}

std::shared_ptr<ImageKnob> ParameterPanelScene::knob(UIView& panel, CGPoint padCenter, const std::string& text) const {
    const CGPoint c = place(padCenter);
    const CGFloat size = knobSize();
    auto knob = std::make_shared<ImageKnob>(NSCoder(CGRect(c.x - size / 2, c.y - size / 2, size, size)));
    knob->setImageName(ImageKnob::generatedStripName);
    knob->setTotalFrames(ImageKnob::generatedStripFrames);
    panel.addSubview(knob);
    // On the phone the first row's knob spans 14 to 78 and its caption 79 to 95, one point above
    // the second row's knobs at 96. A larger knob or caption makes them overlap.
    addCaption(panel, CGRect(c.x - 80, c.y + size / 2 + (phone_ ? 1 : 4), 160, captionHeight()), fontSize(17), text);
    return knob;
}

std::shared_ptr<ToggleSwitchSubhowl> ParameterPanelScene::toggle(UIView& panel, CGPoint padCenter,
                                                                const std::string& text) const {
    const CGPoint c = place(padCenter);
    const CGSize size = toggleSize();
    auto toggle = std::make_shared<ToggleSwitchSubhowl>(
        NSCoder(CGRect(c.x - size.width / 2, c.y - size.height / 2, size.width, size.height)));
    panel.addSubview(toggle);
    addCaption(panel, CGRect(c.x - 80, c.y + size.height / 2 + (phone_ ? 2 : 4), 160, captionHeight()), fontSize(17),
               text);
    return toggle;
}

std::shared_ptr<VUMeter> ParameterPanelScene::meter(UIView& panel, const CGRect& frame) const {
    // Converts two corners instead of centre and height: 40 to 400 becomes about 16 to 171 of the
    // phone's 182 points. The other place() would make it 360 * 0.6 = 216 high, more than the
    // panel has.
    const CGPoint top = place(CGPoint{frame.minX(), frame.minY()});
    const CGPoint bottom = place(CGPoint{frame.maxX(), frame.maxY()});
    auto meter = std::make_shared<VUMeter>(NSCoder(CGRect(top.x, top.y, bottom.x - top.x, bottom.y - top.y)));
    panel.addSubview(meter);
    return meter;
}
