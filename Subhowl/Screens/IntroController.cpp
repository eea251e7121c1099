/*
 * Builds a full-screen help page by hand: a heading, six lines of text chosen by the deliverable,
 * and a button that dismisses the page. loadView places them from top to bottom with one running
 * y, so each item's position depends on the heights added before it. The controller keeps only a
 * weak reference to the button, which lives as long as the view holds it.
 */
#include "IntroController.h"

#include <algorithm>

#include "ScreenStyle.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UIScreen.h"

const std::string& IntroController::title() {
    static const std::string text = "Welcome to Subhowl";
    return text;
}

// Both lists are built on the first call and last as long as the program, so the returned
// reference stays valid. Any value other than app gets the plug-in's lines.
const std::vector<std::string>& IntroController::lines(ParentScene::Deliverable deliverable) {
    static const std::vector<std::string> app{
        "Play the keyboard below, or a MIDI keyboard on the app's JACK MIDI input.",
        "The octave stepper moves the keyboard; Hold keeps the keys you touch sounding.",
        "Drag a knob up or down to turn it; tap it twice to return to the preset's value.",
        "Tap the display to choose a preset; the arrows beside it step through the list.",
        "The pads beside the keyboard bend the pitch and set the mod wheel.",
        "Subhowl is a sub-bass: listen on headphones or speakers that reach low notes.",
    };
    static const std::vector<std::string> plugIn{
        "Play it from the host's MIDI track, or a MIDI keyboard the host routes to it.",
        "Learn binds a knob to a controller: tap Learn, touch the knob, then move the control.",
        "Drag a knob up or down to turn it; tap it twice to return to the preset's value.",
        "Tap the display to choose a preset; the arrows beside it step through the list.",
        "MIDI chooses the channel it listens to; Panic ends every note.",
        "Subhowl is a sub-bass: listen on headphones or speakers that reach low notes.",
    };
    return deliverable == ParentScene::Deliverable::app ? app : plugIn;
}

void IntroController::loadView() {
    const CGRect bounds = UIScreen::main().bounds();
    auto view = std::make_shared<UIView>(bounds);
    view->setBackgroundColor(ScreenStyle::ground().withAlphaComponent(0.97));

    // At least 20 points stay free on each side, and the column stops growing at 680: a width of
    // 1024 gives 680 with left at 172, a width of 667 gives 627 with left at 20.
    const CGFloat width = std::min<CGFloat>(bounds.width() - 40, 680);
    const CGFloat left = (bounds.width() - width) / 2;
    const bool compact = bounds.height() < 500;
    const CGFloat lineHeight = compact ? 30 : 44;
    CGFloat y = compact ? 16 : 90;

    auto heading = std::make_shared<UILabel>(CGRect(left, y, width, compact ? 36 : 48));
    heading->setText(title());
    heading->setFont(ScreenStyle::titleFont(compact ? 22 : 30));
    heading->setTextColor(ScreenStyle::displayText());
    heading->setTextAlignment(NSTextAlignment::center);
    view->addSubview(heading);
    y += compact ? 44 : 72;

    for (const auto& line : lines()) {
        auto label = std::make_shared<UILabel>(CGRect(left, y, width, lineHeight));
        label->setText(line);
        label->setNumberOfLines(0);
        label->setFont(ScreenStyle::captionFont(compact ? 14 : 18));
        label->setTextColor(ScreenStyle::caption());
        view->addSubview(label);
        y += lineHeight + (compact ? 2 : 10);
    }

    // y already includes the gap after the last line. In the compact layout it goes from 16 to 60
    // after the heading, then up 32 for each of the six lines to 252, so the button spans 258 to
    // 302.
    auto close = std::make_shared<UIButton>(CGRect((bounds.width() - 160) / 2, y + (compact ? 6 : 24), 160, 44));
    close->setTitle(std::string("Start playing"));
    close->setTitleColor(UIColor::black());
    close->setBackgroundColor(ScreenStyle::displayText());
    close->layer().setCornerRadius(6);
    close->titleLabel()->setFont(ScreenStyle::displayFont(20));
    // The controller holds the view, the view the button and the button this handler; a strong
    // reference here would close the ring and keep them all alive.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    close->addTarget([weak](UIControl&, UIEvent*) {
        if (auto self = std::static_pointer_cast<IntroController>(weak.lock())) self->closeTapped();
    }, UIControlEvents::touchUpInside);
    view->addSubview(close);
    closeButton_ = close;
    setView(view);
}

void IntroController::closeTapped() { dismiss(true); }
