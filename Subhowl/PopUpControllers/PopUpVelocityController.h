#pragma once

#include <memory>
#include <string>

#include "VelocityPopOverDelegate.h"
#include "UIViewController.h"

class UIControl;
class UILabel;
class UISegmentedControl;

// The velocity pop-over: how a touch on the keyboard gives a note's velocity (segments fixed, normal, inverted)
// and a line on what the chosen mode does. A choice goes to the delegate at once; closing changes nothing. The
// main container fills its fields when the segue is prepared.
class PopUpVelocityController : public UIViewController {
public:
    static constexpr double sceneWidth = 340, sceneHeight = 330;

    struct Outlets {
        std::weak_ptr<UISegmentedControl> velocitySegment;
        std::weak_ptr<UILabel> velocityDescriptionLabel;
    };
    void connectOutlets(const Outlets& outlets) { outlets_ = outlets; }
    std::shared_ptr<UISegmentedControl> velocitySegment() const { return outlets_.velocitySegment.lock(); }
    std::shared_ptr<UILabel> velocityDescriptionLabel() const { return outlets_.velocityDescriptionLabel.lock(); }

    std::shared_ptr<VelocityPopOverDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<VelocityPopOverDelegate> delegate) { delegate_ = std::move(delegate); }
    KeyboardVelocitySetting velocitySetting() const { return velocitySetting_; }
    void setVelocitySetting(KeyboardVelocitySetting value) { velocitySetting_ = value; }
    PopUpVelocityController();

    // What the description label says of a mode.
    static std::string description(KeyboardVelocitySetting setting);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // The segments' action.
    void velocityDidChange(UIControl& sender);
    void closeButton();

private:
    Outlets outlets_;
    std::weak_ptr<VelocityPopOverDelegate> delegate_;
    KeyboardVelocitySetting velocitySetting_ = KeyboardVelocitySetting::fixed;
};
