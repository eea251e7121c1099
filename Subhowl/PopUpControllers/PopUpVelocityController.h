#pragma once

#include <cstdint>
#include <memory>

#include "VelocityPopOverDelegate.h"
#include "UIViewController.h"

// The velocity pop-over: how a touch on the keyboard gives a note's velocity. The main container fills its fields when the segue is prepared.
class PopUpVelocityController : public UIViewController {
public:
    static constexpr double sceneWidth = 340, sceneHeight = 330;

    std::shared_ptr<VelocityPopOverDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<VelocityPopOverDelegate> delegate) { delegate_ = std::move(delegate); }
    KeyboardVelocitySetting velocitySetting() const { return velocitySetting_; }
    void setVelocitySetting(KeyboardVelocitySetting value) { velocitySetting_ = value; }
    PopUpVelocityController();

private:
    std::weak_ptr<VelocityPopOverDelegate> delegate_;
    KeyboardVelocitySetting velocitySetting_ = KeyboardVelocitySetting::fixed;
};
