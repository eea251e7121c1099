#pragma once

#include <memory>

#include "NSCoder.h"
#include "UIButton.h"

// The framework's button for pairing Bluetooth MIDI devices: when a touch on it ends it shows the system's
// Bluetooth MIDI list in a pop-over, presented by the controller of the view it sits in. It knows the view over
// whose centre the pop-over is to sit (`realSuperView`); without one the pop-over points at the button itself.
class SXBluetoothMIDIButton : public UIButton {
public:
    explicit SXBluetoothMIDIButton(const CGRect& frame) : UIButton(frame) {}
    explicit SXBluetoothMIDIButton(const NSCoder& coder) : UIButton(coder.frame()) {}

    std::shared_ptr<UIView> realSuperView() const { return realSuperView_.lock(); }
    void centerPopupIn(const std::shared_ptr<UIView>& view) { realSuperView_ = view; }

    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

private:
    void presentCentral();

    std::weak_ptr<UIView> realSuperView_;
};
