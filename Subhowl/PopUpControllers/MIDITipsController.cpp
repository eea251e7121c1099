/*
 * Builds the tips screen in code: a heading, then one centred label per tip down a column, and a
 * close button that dismisses the screen. Positions are worked out once from the main screen's
 * bounds in loadView(), and y carries the next free height from one label to the next.
 */
#include "MIDITipsController.h"

#include <algorithm>

#include "PopUpCloseButton.h"
#include "ScreenStyle.h"
#include "UILabel.h"
#include "UIScreen.h"

const std::string& MIDITipsController::title() {
    static const std::string text = "MIDI Tips";
    return text;
}

const std::vector<std::string>& MIDITipsController::tips() {
    static const std::vector<std::string> text{
        "JACK MIDI sources open by themselves as they appear: connect a keyboard and play.",
        "Devices that only ALSA sees need a bridge to JACK (such as a2jmidid) before they show up here.",
        "Bluetooth MIDI devices pair in the system's Bluetooth settings; once paired they are ordinary MIDI sources.",
    };
    return text;
}

void MIDITipsController::loadView() {
    const CGRect bounds = UIScreen::main().bounds();
    auto view = std::make_shared<UIView>(bounds);
    view->setBackgroundColor(ScreenStyle::ground().withAlphaComponent(0.97));
    // At least 20 points stay free on either side, and wide screens stop at 680: a width of 375
    // gives 335 from x 20, a width of 1024 gives 680 from x 172.
    const CGFloat width = std::min<CGFloat>(bounds.width() - 40, 680);
    const CGFloat left = (bounds.width() - width) / 2;
    // Short screens start higher, so that the three tips end at 24 + 72 + 2 * 80 + 64 = 320.
    CGFloat y = bounds.height() < 500 ? 24 : 110;

    auto heading = std::make_shared<UILabel>(CGRect(left, y, width, 48));
    heading->setText(title());
    heading->setFont(ScreenStyle::titleFont(28));
    heading->setTextColor(ScreenStyle::displayText());
    heading->setTextAlignment(NSTextAlignment::center);
    view->addSubview(heading);
    y += 72;
    for (const auto& tip : tips()) {
        auto label = std::make_shared<UILabel>(CGRect(left, y, width, 64));
        label->setText(tip);
        // 0 sets no line limit, so a long tip wraps within its 64 points.
        label->setNumberOfLines(0);
        label->setFont(ScreenStyle::captionFont(20));
        label->setTextColor(ScreenStyle::caption());
        label->setTextAlignment(NSTextAlignment::center);
        view->addSubview(label);
        y += 80;
    }
    // Added last, so the button lies above the labels.
    PopUpCloseButton::add(*view, *this, &MIDITipsController::closeButton);
    setView(view);
}

void MIDITipsController::closeButton() { dismiss(true); }
