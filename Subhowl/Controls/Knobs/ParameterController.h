#pragma once

#include <functional>
#include <memory>

#include "SubhowlParameter.h"

// A control bound to one instrument parameter. The screens find a parameter's control through `parameter` and
// give it the `callback` that writes the control's new value into the parameter after each user change.
class ParameterController {
public:
    virtual ~ParameterController() = default;

    std::shared_ptr<SubhowlParameter> parameter() const { return parameter_; }
    void setParameter(std::shared_ptr<SubhowlParameter> parameter) { parameter_ = std::move(parameter); }
    virtual const std::function<void(double)>& callback() const = 0;
    virtual void setCallback(std::function<void(double)> callback) = 0;

private:
    std::shared_ptr<SubhowlParameter> parameter_;
};
