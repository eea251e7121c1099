#pragma once

#include "KeyboardVelocitySetting.h"

// What the velocity pop-over tells the main container.
class VelocityPopOverDelegate {
public:
    virtual ~VelocityPopOverDelegate() = default;
    virtual void velocitySettingDidChange(KeyboardVelocitySetting setting) = 0;
};
