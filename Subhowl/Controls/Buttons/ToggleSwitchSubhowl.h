#pragma once

#include "NSCoder.h"
#include "ParameterController.h"
#include "ValueButton.h"

// The panels' on/off switch bound to an instrument parameter: a touch toggles the value and the selected state;
// the generated switch images show it off (normal) and on (selected). Made by storyboards only.
class ToggleSwitchSubhowl : public ValueButton, public ParameterController {
public:
    static constexpr const char* normalImageName = "toggleswitch_off";
    static constexpr const char* selectedImageName = "toggleswitch_on";

    explicit ToggleSwitchSubhowl(const NSCoder& coder);

    const std::function<void(double)>& callback() const override { return ControlCallback::callback(); }
    void setCallback(std::function<void(double)> callback) override {
        ControlCallback::setCallback(std::move(callback));
    }
};
