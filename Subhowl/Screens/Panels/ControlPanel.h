#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "ControlPanelProtocol.h"
#include "UIViewController.h"

class Conductor;
class SubhowlParameter;
struct Notification;

// The base of the parameter panels. It binds the panel's controls to the instrument both ways: a control the
// player moves writes its bound Audio Unit parameter, and every parameter change, whoever made it, comes back
// as a notification of the private centre and moves the matching controls on the main queue without calling
// their callbacks, so showing a value never writes it back. The observers live only while the panel is shown;
// a panel shown again catches up with what changed meanwhile. A subclass names its parameters and controls and
// binds each control to its parameter before the base's did-appear step.
//
// Make it with std::make_shared (a storyboard scene does): work queued for the main queue holds it weakly.
class ControlPanel : public UIViewController, public ControlPanelProtocol {
public:
    ~ControlPanel() override;

    const std::shared_ptr<Conductor>& conductor() const { return conductor_; }
    void setConductor(std::shared_ptr<Conductor> conductor);
    bool isLoaded() const { return isLoaded_; }

    std::vector<BaseParameter> parameters() const override { return {}; }
    std::vector<std::shared_ptr<ParameterController>> controls() const override { return {}; }
    void update(BaseParameter param, std::optional<float> value) override;

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // A parameter notification, on whatever thread posted it.
    void receivedNotif(const Notification& notification);

protected:
    using ParameterGetter = const std::shared_ptr<SubhowlParameter>& (Conductor::*)() const;
    // The conductor's parameter for a control to bind to; none without a conductor.
    std::shared_ptr<SubhowlParameter> conductorParameter(ParameterGetter get) const;

    bool isLoaded_ = false;

private:
    std::shared_ptr<Conductor> conductor_;
    // The object the conductor posts with, read on the posting thread while the main thread may replace it.
    std::atomic<const void*> ownSynthObject_{nullptr};
};
