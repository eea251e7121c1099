/*
 * Opens the Bluetooth MIDI list in a pop-over when a touch ends. The list is wrapped in a
 * navigation controller, and the pop-over is set up for either a chosen view or the button.
 */
#include "SXBluetoothMIDIButton.h"

#include "SXBTMIDICentralViewController.h"
#include "UINavigationController.h"
#include "UIPopoverPresentationController.h"

void SXBluetoothMIDIButton::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    UIButton::touchesEnded(touches, event);
    presentCentral();
}

void SXBluetoothMIDIButton::presentCentral() {
    auto central = std::make_shared<SXBTMIDICentralViewController>();
    auto navigation = UINavigationController::make(central);
    navigation->setModalPresentationStyle(UIModalPresentationStyle::popover);

    const auto centred = realSuperView();
    const auto host = centred ? centred : superview();
    if (!host) return;

    auto popover = navigation->popoverPresentationController();
    if (popover) {
        if (centred) {
            // No arrow and an empty rectangle at the host's middle: bounds of 400 by 300 from the
            // origin give the point 200, 150.
            popover->setPermittedArrowDirections(UIPopoverArrowDirection(0));
            popover->setSourceRect({host->bounds().midX(), host->bounds().midY(), 0, 0});
        } else {
            popover->setPermittedArrowDirections(UIPopoverArrowDirection::any);
            popover->setSourceRect(frame());
        }
    }

    // A view's next responder is a controller only when the view is that controller's root view;
    // for other hosts nothing is presented.
    auto* responder = dynamic_cast<UIViewController*>(host->nextResponder());
    if (!responder) return;
    auto presenter = responder->shared_from_this();
    presenter->present(navigation, true);
    if (popover) popover->setSourceView(presenter->view());
    // The Done button works through this link: without a presenter, doneAction does nothing.
    central->setUIViewController(presenter);
}
