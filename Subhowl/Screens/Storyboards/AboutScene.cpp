/*
 * Lays out the about panel on a content view of one fixed size and hands that to a FittingView,
 * which scales and centres it in the room the panel has. The version label and the four buttons go
 * to the controller as outlets once they exist; the buttons get no action here.
 */
#include "AboutScene.h"

#include <string>

#include "AboutController.h"
#include "FittingView.h"
#include "PresetUIButton.h"
#include "SceneButton.h"
#include "SceneText.h"
#include "ScreenStyle.h"
#include "UILabel.h"

namespace {

constexpr CGFloat contentWidth = 840, contentHeight = 260;
constexpr CGFloat buttonWidth = 180, buttonHeight = 50, buttonGap = 20;

std::shared_ptr<UILabel> line(UIView& content, CGFloat y, CGFloat height, const std::string& text, const UIFont& font,
                              const UIColor& color) {
    return SceneText::addCentred(content, {0, y, contentWidth, height}, text, font, color);
}

}  // namespace

std::shared_ptr<UIView> AboutScene::build(AboutController& controller) {
    auto content = std::make_shared<UIView>(CGRect(0, 0, contentWidth, contentHeight));
    auto view = std::make_shared<FittingView>(CGRect(0, 0, 1024, 440), content);
    view->setBackgroundColor(ScreenStyle::panel());

    line(*content, 0, 60, "SUBHOWL", ScreenStyle::titleFont(48), ScreenStyle::displayText());
    line(*content, 66, 30, "Sub-bass synthesizer", ScreenStyle::captionFont(22), ScreenStyle::caption());
    AboutController::Outlets outlets;
    outlets.versionLabel = line(*content, 104, 26, versionPlaceholder, ScreenStyle::captionFont(18), ScreenStyle::dimCaption());

    const char* titles[] = {"Contact", "Website", "Video", "More Apps"};
    std::shared_ptr<PresetUIButton> buttons[4];
    // 780 points for four buttons and three gaps: the first starts at (840 - 780) / 2 = 30 and the
    // last ends at 810.
    const CGFloat rowWidth = 4 * buttonWidth + 3 * buttonGap;
    for (int i = 0; i < 4; ++i)
        buttons[i] = SceneButton::add(
            *content, {(contentWidth - rowWidth) / 2 + i * (buttonWidth + buttonGap), 190, buttonWidth, buttonHeight},
            titles[i]);
    // The indices follow the order of `titles`: when one changes, so must the other, or a button
    // ends up in another's outlet.
    outlets.contactButton = buttons[0];
    outlets.websiteButton = buttons[1];
    outlets.videoButton = buttons[2];
    outlets.moreAppsButton = buttons[3];
    controller.connectOutlets(outlets);
    return view;
}
