#include "ControlPanel.h"

#include "Conductor.h"
#include "DispatchQueue.h"
#include "ImageKnob.h"
#include "LocalNotificationCenter.h"
#include "Thread.h"
#include "ToggleSwitchSubhowl.h"

ControlPanel::~ControlPanel() { LocalNotificationCenter::shared()->center().removeObserver(this); }

void ControlPanel::setConductor(std::shared_ptr<Conductor> conductor) {
    conductor_ = std::move(conductor);
    ownSynthObject_.store(conductor_ ? conductor_->notificationObject() : nullptr, std::memory_order_release);
}

void ControlPanel::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    for (const auto& control : controls()) {
        if (!control) continue;
        // The parameter is looked up at each call: a control bound after this still writes its own.
        ParameterController* owner = control.get();
        control->setCallback([owner](double value) {
            if (auto parameter = owner->parameter()) parameter->param()->setValue(float(value));
        });
    }
    for (BaseParameter parameter : parameters()) update(parameter, std::nullopt);
    auto& center = LocalNotificationCenter::shared()->center();
    // The centre waits for a call in progress before a removal returns, and the destructor removes: `this` is
    // alive in every call.
    for (BaseParameter parameter : parameters())
        center.addObserver(this, parameter.identifier(), nullptr, [this](const Notification& n) { receivedNotif(n); });
}

void ControlPanel::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (!isLoaded_) {
        for (BaseParameter parameter : parameters()) update(parameter, std::nullopt);
        for (const auto& control : controls()) {
            auto parameter = control ? control->parameter() : nullptr;
            if (auto* knob = dynamic_cast<Knob*>(control.get()); knob && parameter)
                knob->setPresetKnobValue(parameter->param()->value());
        }
    }
    isLoaded_ = true;
}

void ControlPanel::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    LocalNotificationCenter::shared()->center().removeObserver(this);
}

void ControlPanel::receivedNotif(const Notification& notification) {
    const auto* value = notification.value<float>(LocalNotificationCenter::normalizedKey);
    const auto* param = notification.value<BaseParameter>(LocalNotificationCenter::paramKey);
    if (!value || !param || !notification.object) return;
    const void* own = ownSynthObject_.load(std::memory_order_acquire);
    if (!own || notification.object != own) return;
    if (Thread::isMainThread()) {
        update(*param, *value);
        return;
    }
    // The controls and their bindings belong to the main thread: off it, even finding the matching controls
    // waits for the main queue.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    DispatchQueue::main().async([weak, param = *param, value = *value] {
        if (auto self = std::static_pointer_cast<ControlPanel>(weak.lock())) self->update(param, value);
    });
}

void ControlPanel::update(BaseParameter param, std::optional<float> value) {
    for (const auto& control : controls()) {
        auto parameter = control ? control->parameter() : nullptr;
        if (!parameter || parameter->baseParameter() != param) continue;
        const float told = value ? *value : parameter->param()->value();
        std::weak_ptr<ParameterController> weak = control;
        DispatchQueue::main().async([weak, parameter, told] {
            auto shown = weak.lock();
            // What plays by now, not the value told: a change made on the render thread is told later than one
            // made here, and may be told after a newer one.
            const float x = parameter->playingValue(told);
            if (auto* knob = dynamic_cast<ImageKnob*>(shown.get())) {
                knob->setKnobValue(x);
            } else if (auto* toggle = dynamic_cast<ToggleSwitchSubhowl*>(shown.get())) {
                toggle->setValue(x > 0 ? 1 : 0);
                toggle->setSelected(x > 0);
                toggle->setNeedsDisplay();
            }
        });
    }
}

std::shared_ptr<SubhowlParameter> ControlPanel::conductorParameter(ParameterGetter get) const {
    return conductor_ ? ((*conductor_).*get)() : nullptr;
}
