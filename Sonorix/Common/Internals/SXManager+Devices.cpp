/*
 * Translates between the audio session's ports and SXDevice objects, keeping no state of its own.
 * The getters ask the session on each call and build devices from its answer. The input setter
 * goes the other way, from a device back to a port and data source the session can select.
 */
#include "SXManager.h"

#include "AVAudioSession.h"
#include "SXDevice.h"
#include "SXError.h"

std::optional<std::vector<std::shared_ptr<SXDevice>>> SXManager::inputDevices() {
    auto inputs = AVAudioSession::sharedInstance()->availableInputs();
    if (!inputs) return std::nullopt;
    std::vector<std::shared_ptr<SXDevice>> devices;
    for (const auto& port : *inputs) {
        // A list that is present but empty counts as no data sources, so such a port still yields
        // one device.
        if (port.dataSources && !port.dataSources->empty()) {
            for (const auto& source : *port.dataSources)
                devices.push_back(SXDevice::make(port.portName, port.UID, source.dataSourceName));
        } else {
            devices.push_back(SXDevice::make(port));
        }
    }
    return devices;
}

std::optional<std::vector<std::shared_ptr<SXDevice>>> SXManager::outputDevices() {
    std::vector<std::shared_ptr<SXDevice>> devices;
    for (const auto& port : AVAudioSession::sharedInstance()->currentRoute().outputs)
        devices.push_back(SXDevice::make(port.portName, port.UID, ""));
    return devices;
}

std::shared_ptr<SXDevice> SXManager::inputDevice() {
    auto session = AVAudioSession::sharedInstance();
    // The preference wins even when the current route uses another input.
    if (auto preferred = session->preferredInput()) return SXDevice::make(*preferred);
    auto inputs = session->currentRoute().inputs;
    if (inputs.empty()) return nullptr;
    return SXDevice::make(inputs.front());
}

std::shared_ptr<SXDevice> SXManager::outputDevice() {
    auto outputs = AVAudioSession::sharedInstance()->currentRoute().outputs;
    if (outputs.empty()) return nullptr;
    return SXDevice::make(outputs.front().portName, outputs.front().UID, "");
}

void SXManager::setInputDevice(const std::shared_ptr<SXDevice>& device) {
    // A null device takes the same path as one that matches no port and ends in DeviceNotFound.
    auto port = device ? device->matchingInputPort() : std::nullopt;
    if (!port) throw SXError(SXError::DeviceNotFound);
    auto session = AVAudioSession::sharedInstance();
    // The port is selected before its data source; an error thrown here skips the data source
    // step.
    session->setPreferredInput(*port);
    if (auto source = device->matchingInputDataSource()) session->setInputDataSource(*source);
}

void SXManager::setOutputDevice(const std::shared_ptr<SXDevice>&) {}
