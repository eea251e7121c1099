/*
 * Gives the button one image per control state, so ValueButton's toggle swaps pictures just by
 * changing the selected state.
 */
#include "ToggleSwitchSubhowl.h"

#include "UIImage.h"

ToggleSwitchSubhowl::ToggleSwitchSubhowl(const NSCoder& coder) : ValueButton(coder.frame()) {
    setClipsToBounds(true);
    setImage(UIImage::named(normalImageName), UIControlState::normal);
    setImage(UIImage::named(selectedImageName), UIControlState::selected);
}
