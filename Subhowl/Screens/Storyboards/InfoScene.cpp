/*
 * Builds the info screen in one go from the window's bounds at that moment: a half-transparent
 * black view, on it a centred panel, and in the panel a title, one label for each text line and
 * the close button. The panel's height follows from the number of lines, so a line added to the
 * list makes room for itself.
 */
#include "InfoScene.h"

#include <algorithm>

#include "InfoController.h"
#include "PresetUIButton.h"
#include "SceneButton.h"
#include "SceneText.h"
#include "ScreenStyle.h"
#include "UILabel.h"
#include "UIScreen.h"

const std::string& InfoScene::title() {
    static const std::string text = "THE KEYBOARD";
    return text;
}

const std::vector<std::string>& InfoScene::lines() {
    static const std::vector<std::string> text{
        "Octaves: the keyboard shows one to four octaves; the octave stepper beside it moves them up and down.",
        "Note names: none, on every C, or on every white key.",
        "Light or dark keys: pick the look that reads best where you play.",
        "Every choice takes effect at once and is kept for the next start.",
    };
    return text;
}

std::shared_ptr<UIView> InfoScene::build(InfoController& controller) {
    const CGRect bounds = UIScreen::main().bounds();
    auto view = std::make_shared<UIView>(bounds);
    view->setBackgroundColor(UIColor::black().withAlphaComponent(0.6));

    const CGFloat width = std::min<CGFloat>(bounds.width() - 40, 560);
    const CGFloat lineHeight = 48;
    // 60 points for the title, 48 for each line and 80 for the button: four lines make 332. The
    // button then starts at 252 + 20 = 272, ends at 312 and leaves 20 points below it.
    const CGFloat height = 60 + lineHeight * CGFloat(lines().size()) + 80;
    // On a window too low for the panel its top stays 10 points down, so the title can be seen and
    // the lower end runs out of the window.
    auto panel = std::make_shared<UIView>(
        CGRect((bounds.width() - width) / 2, std::max<CGFloat>(10, (bounds.height() - height) / 2), width, height));
    panel->setBackgroundColor(ScreenStyle::panel());
    // With four flexible margins the panel keeps its size and stays in the middle when the view is
    // resized.
    panel->setAutoresizingMask(UIViewAutoresizing::flexibleLeftMargin | UIViewAutoresizing::flexibleRightMargin |
                               UIViewAutoresizing::flexibleTopMargin | UIViewAutoresizing::flexibleBottomMargin);
    view->addSubview(panel);

    SceneText::addCentred(*panel, {20, 16, width - 40, 32}, title(), ScreenStyle::titleFont(22), ScreenStyle::displayText());

    CGFloat y = 60;
    for (const auto& line : lines()) {
        auto label = std::make_shared<UILabel>(CGRect(24, y, width - 48, lineHeight - 4));
        label->setText(line);
        label->setNumberOfLines(0);
        label->setFont(ScreenStyle::captionFont(17));
        label->setTextColor(ScreenStyle::caption());
        panel->addSubview(label);
        y += lineHeight;
    }

    auto close = SceneButton::add(*panel, {(width - 150) / 2, y + 20, 150, 40}, "Close");
    // Held weakly, so that the button does not keep the controller alive; a press after the
    // controller is gone does nothing.
    std::weak_ptr<UIViewController> weak = controller.weak_from_this();
    close->setCallback([weak](double) {
        if (auto me = std::static_pointer_cast<InfoController>(weak.lock())) me->closePressed();
    });

    controller.setMoreView(panel);
    return view;
}
