/*
 * Makes a PresetUIButton with the screens' shared colours and caption size, adds it to the parent
 * and returns it, so the caller can attach the action.
 */
#include "SceneButton.h"

#include "NSCoder.h"
#include "PresetUIButton.h"
#include "ScreenStyle.h"
#include "UILabel.h"

std::shared_ptr<PresetUIButton> SceneButton::add(UIView& parent, const CGRect& frame, const std::string& title) {
    auto made = std::make_shared<PresetUIButton>(NSCoder(frame));
    made->setTitle(title);
    made->setTitleColor(ScreenStyle::caption());
    made->setBackgroundColor(UIColor::white(0.176, 1));
    made->titleLabel()->setFont(ScreenStyle::captionFont(18));
    parent.addSubview(made);
    return made;
}
