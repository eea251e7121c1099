#pragma once

#include <memory>

#include "CABTMIDICentralViewController.h"

// The system's Bluetooth MIDI list with a Done button that closes the pop-over it is shown in.
class SXBTMIDICentralViewController : public CABTMIDICentralViewController {
public:
    SXBTMIDICentralViewController() = default;

    // The controller that presented the list, which is asked to dismiss it. Held weakly: the presenter holds the
    // list while it is shown, and a list never closed must not keep its presenter alive.
    std::shared_ptr<UIViewController> uiViewController() const { return uiViewController_.lock(); }
    void setUIViewController(const std::shared_ptr<UIViewController>& presenter) { uiViewController_ = presenter; }

    // Every layout pass puts a fresh Done button on the right of the navigation bar.
    void viewDidLayoutSubviews() override;
    void doneAction();

private:
    std::weak_ptr<UIViewController> uiViewController_;
};
