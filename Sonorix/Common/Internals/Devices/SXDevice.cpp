/*
 * Builds a device's ID from an audio session port and finds the matching port and data source
 * again later. The lookups ask the session on each call, so their results follow what is available
 * at that moment.
 */
#include "SXDevice.h"

#include "AVAudioSession.h"

namespace {

std::string idOf(const AVAudioSessionPortDescription& port) {
    if (!port.selectedDataSource) return port.UID;
    return port.UID + " " + port.selectedDataSource->dataSourceName;
}

}  // namespace

SXDevice::SXDevice(std::string name, std::string deviceID, const std::string& dataSource)
    : name_(std::move(name)), deviceID_(std::move(deviceID)) {
    if (!dataSource.empty()) deviceID_ += " " + dataSource;
}

// The data source is passed empty because idOf has already appended its name; passing it again
// would double it in the ID.
SXDevice::SXDevice(const AVAudioSessionPortDescription& portDescription)
    : SXDevice(portDescription.portName, idOf(portDescription), "") {}

std::optional<AVAudioSessionPortDescription> SXDevice::matchingInputPort() const {
    auto inputs = AVAudioSession::sharedInstance()->availableInputs();
    if (!inputs) return std::nullopt;
    // Ports are matched by name alone, so of two with the same name the first is taken, whatever
    // its UID.
    for (const auto& port : *inputs)
        if (port.portName == name_) return port;
    return std::nullopt;
}

std::optional<AVAudioSessionDataSourceDescription> SXDevice::matchingInputDataSource() const {
    auto port = matchingInputPort();
    if (!port || !port->dataSources) return std::nullopt;
    // A substring test: the ID holds the UID and the data source's name together.
    for (const auto& source : *port->dataSources)
        if (deviceID_.find(source.dataSourceName) != std::string::npos) return source;
    return std::nullopt;
}

std::string SXDevice::description() const { return "<Device: " + name_ + " (" + deviceID_ + ")>"; }

bool SXDevice::isEqual(const SXDevice* other) const {
    return other && other->name_ == name_ && other->deviceID_ == deviceID_;
}
