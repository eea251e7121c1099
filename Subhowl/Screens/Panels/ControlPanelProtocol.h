#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "BaseParameter.h"
#include "ParameterController.h"

// What a parameter panel says about itself: the parameters whose changes it follows, the controls bound to
// them, and how one parameter's value is shown on its controls.
class ControlPanelProtocol {
public:
    virtual ~ControlPanelProtocol() = default;

    virtual std::vector<BaseParameter> parameters() const = 0;
    virtual std::vector<std::shared_ptr<ParameterController>> controls() const = 0;
    // Each control of the parameter shows what the parameter plays by the time it is shown; the value told (its
    // current value when none) stands in only while the parameter holds no number.
    virtual void update(BaseParameter param, std::optional<float> value) = 0;
};
