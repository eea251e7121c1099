#pragma once

#include <memory>
#include <vector>

#include "BaseParameter.h"
#include "ParameterController.h"
#include "UIViewController.h"

class Conductor;

// The base of the parameter panels: the conductor the main container hands over, the parameters the panel shows
// and the controls bound to them. A panel without controls shows nothing of the instrument.
class ControlPanel : public UIViewController {
public:
    const std::shared_ptr<Conductor>& conductor() const { return conductor_; }
    void setConductor(std::shared_ptr<Conductor> conductor) { conductor_ = std::move(conductor); }
    bool isLoaded() const { return isLoaded_; }

    virtual std::vector<BaseParameter> parameters() const { return {}; }
    virtual std::vector<std::shared_ptr<ParameterController>> controls() const { return {}; }

protected:
    bool isLoaded_ = false;

private:
    std::shared_ptr<Conductor> conductor_;
};
