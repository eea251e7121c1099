#include "AVAudioSessionDeviceLink.h"

namespace {

std::vector<AVAudioSessionPortDescription> describe(const std::vector<AudioDevicePort>& ports) {
    std::vector<AVAudioSessionPortDescription> described;
    for (const auto& port : ports) described.push_back({port.type, port.name, port.uid, std::nullopt, std::nullopt});
    return described;
}

}  // namespace

AVAudioSessionDeviceLink::AVAudioSessionDeviceLink(std::shared_ptr<AudioDevice> device,
                                                   std::shared_ptr<AVAudioSession> session)
    : device_(std::move(device)), session_(std::move(session)) {
    report(*device_, *session_);
    // The device calls its listeners itself, so the raw pointer is alive whenever this runs; the session
    // is held so that a late call after the link went away still has it.
    AudioDevice* reporter = device_.get();
    auto held = session_;
    listener_ = device_->addEventListener([reporter, held](AudioDeviceEvent event, int reason) {
        if (event != AudioDeviceEvent::routeChanged) {
            report(*reporter, *held);  // a new rate, or a server gone with its ports
            return;
        }
        held->updateHardware(reporter->sampleRate(), reporter->bufferSize());
        auto route = routeOf(*reporter);
        held->setAvailableInputs(route.inputs);
        // The device's reasons are the session's values.
        held->updateRoute(route, static_cast<AVAudioSessionRouteChangeReason>(reason));
    });
}

AVAudioSessionDeviceLink::~AVAudioSessionDeviceLink() { device_->removeEventListener(listener_); }

void AVAudioSessionDeviceLink::deviceStarted() { report(*device_, *session_); }

AVAudioSessionRouteDescription AVAudioSessionDeviceLink::routeOf(const AudioDevice& device) {
    AVAudioSessionRouteDescription route;
    route.outputs = describe(device.outputPorts());
    route.inputs = describe(device.inputPorts());
    return route;
}

void AVAudioSessionDeviceLink::report(const AudioDevice& device, AVAudioSession& session) {
    session.updateHardware(device.sampleRate(), device.bufferSize());
    auto route = routeOf(device);
    session.setAvailableInputs(route.inputs);
    session.setRoute(route);
}
