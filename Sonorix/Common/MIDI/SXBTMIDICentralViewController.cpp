/*
 * Adds a Done button to the Bluetooth MIDI list and turns its tap into a dismissal by the
 * presenter.
 */
#include "SXBTMIDICentralViewController.h"

#include "UIBarButtonItem.h"
#include "UINavigationItem.h"

void SXBTMIDICentralViewController::viewDidLayoutSubviews() {
    CABTMIDICentralViewController::viewDidLayoutSubviews();
    // shared_from_this needs this controller to be owned by a shared_ptr already.
    auto self = std::static_pointer_cast<SXBTMIDICentralViewController>(shared_from_this());
    navigationItem()->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
        UIBarButtonItem::SystemItem::done, self, &SXBTMIDICentralViewController::doneAction));
}

void SXBTMIDICentralViewController::doneAction() {
    if (auto presenter = uiViewController()) presenter->dismiss(true);
}
