/*
 * Connects the second panel's knobs and switches to the conductor's parameters, and handles the
 * crush depth selector apart from them, as it is not among controls(). A choice on the selector
 * goes through bitRateDidChange to the parameter; a change of the parameter comes back through
 * update to showCrushDepth. These two methods mirror the segment order against the depth's raw
 * values, so they must be changed together.
 */
#include "MoreController.h"

#include "Conductor.h"
#include "CrushDepth.h"
#include "DispatchQueue.h"
#include "ImageKnob.h"
#include "PanelOutlet.h"
#include "ToggleSwitchSubhowl.h"
#include "UISegmentedControl.h"
#include "VUMeter.h"

namespace {

template <typename V>
std::shared_ptr<V> moreOutlet(const std::weak_ptr<V>& outlet, const char* name) {
    return connectedOutlet(outlet, "more", name);
}

}  // namespace

std::vector<BaseParameter> MoreController::parameters() const {
    using P = BaseParameter;
    // crushDepth has no entry in controls(); it is listed so that its changes reach update.
    return {P::tuningSemi, P::cutoff, P::resonance, P::smashToggle, P::smashAmount,
            P::attack,     P::release, P::crushEnable, P::crushRate, P::crushDepth};
}

std::vector<std::shared_ptr<ParameterController>> MoreController::controls() const {
    const auto& o = outlets_;
    return {moreOutlet(o.fineTuneKnob, "fineTuneKnob"),   moreOutlet(o.cutoffKnob, "cutoffKnob"),
            moreOutlet(o.rezKnob, "rezKnob"),             moreOutlet(o.limiterToggle, "limiterToggle"),
            moreOutlet(o.limiterSmashKnob, "limiterSmashKnob"), moreOutlet(o.crushToggle, "crushToggle"),
            moreOutlet(o.crushRateKnob, "crushRateKnob"), moreOutlet(o.attackKnob, "attackKnob"),
            moreOutlet(o.releaseKnob, "releaseKnob")};
}

void MoreController::bindControls() {
    auto bind = [this](const auto& outlet, const char* name, ParameterGetter get) {
        moreOutlet(outlet, name)->setParameter(conductorParameter(get));
    };
    bind(outlets_.fineTuneKnob, "fineTuneKnob", &Conductor::tuningControl);
    bind(outlets_.cutoffKnob, "cutoffKnob", &Conductor::filterCutoffControl);
    bind(outlets_.rezKnob, "rezKnob", &Conductor::filterResControl);
    bind(outlets_.limiterToggle, "limiterToggle", &Conductor::smashEnableControl);
    bind(outlets_.limiterSmashKnob, "limiterSmashKnob", &Conductor::smashAmountControl);
    bind(outlets_.attackKnob, "attackKnob", &Conductor::attackControl);
    bind(outlets_.releaseKnob, "releaseKnob", &Conductor::releaseControl);
    bind(outlets_.crushToggle, "crushToggle", &Conductor::crushEnableControl);
    bind(outlets_.crushRateKnob, "crushRateKnob", &Conductor::crushRateControl);
    // Called only for its check: the selector is given no parameter, but one left unconnected
    // throws here like any other outlet.
    moreOutlet(outlets_.bitRateSegmentControl, "bitRateSegmentControl");
}

std::vector<std::shared_ptr<VUMeter>> MoreController::levelMeters() const {
    return {outlets_.vuMeterLeft.lock(), outlets_.vuMeterRight.lock()};
}

void MoreController::update(BaseParameter param, std::optional<float> value) {
    MeteredControlPanel::update(param, value);
    // The base has no control to show this parameter on, so the selector is set here. The block
    // reads the depth from the synth when it runs and does not use the value told.
    if (param != BaseParameter::crushDepth) return;
    std::weak_ptr<UIViewController> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        if (auto self = std::static_pointer_cast<MoreController>(weak.lock())) self->showCrushDepth();
    });
}

void MoreController::bitRateDidChange(UISegmentedControl& control) {
    // Segments run opposite to the raw values: with four segments, the first (0) gives 3 and the
    // last (3) gives 0.
    const int raw = control.numberOfSegments() - 1 - control.selectedSegmentIndex();
    auto depth = CrushDepth::fromRawValue(raw);
    // A raw value that names no depth is written as 0.
    const float value = depth ? depth->value() : 0.0f;
    if (const auto& instrument = conductor()) instrument->crushDepthControl()->param()->setValue(value);
}

void MoreController::showCrushDepth() {
    auto selector = outlets_.bitRateSegmentControl.lock();
    if (!selector) return;
    const auto& instrument = conductor();
    // The reverse of bitRateDidChange, for four segments: raw value 3 selects segment 0 and raw
    // value 0 selects segment 3. Without a conductor the first segment is selected.
    selector->setSelectedSegmentIndex(instrument ? 3 - instrument->subhowl()->crushDepth().rawValue() : 0);
    selector->setNeedsDisplay();
}
