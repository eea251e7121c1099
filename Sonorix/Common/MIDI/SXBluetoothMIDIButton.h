#pragma once

#include <memory>

#include "NSCoder.h"
#include "UIButton.h"

// The framework's button for pairing Bluetooth MIDI devices. It knows the view over whose centre its pop-over is
// to point (`realSuperView`); without one the pop-over points at the button itself.
class SXBluetoothMIDIButton : public UIButton {
public:
    explicit SXBluetoothMIDIButton(const CGRect& frame) : UIButton(frame) {}
    explicit SXBluetoothMIDIButton(const NSCoder& coder) : UIButton(coder.frame()) {}

    std::shared_ptr<UIView> realSuperView() const { return realSuperView_.lock(); }
    void centerPopupIn(const std::shared_ptr<UIView>& view) { realSuperView_ = view; }

private:
    std::weak_ptr<UIView> realSuperView_;
};
