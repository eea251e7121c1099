#pragma once

#include "AVAudioSessionTypes.h"

#include <memory>
#include <optional>
#include <string>

// One audio input or output as the audio session reports it: a port and, where the port offers several,
// one of its data sources. The ID is the port's UID, then a blank and the data source's name when there
// is one. Equality looks at the name and the ID only.
class SXDevice {
public:
    // A non-empty data source is appended to the ID after one blank.
    SXDevice(std::string name, std::string deviceID, const std::string& dataSource);
    // The port's name; its UID and, when it has one, its selected data source's name as ID.
    explicit SXDevice(const AVAudioSessionPortDescription& portDescription);
    virtual ~SXDevice() = default;

    static std::shared_ptr<SXDevice> make(std::string name, std::string deviceID, const std::string& dataSource) {
        return std::make_shared<SXDevice>(std::move(name), std::move(deviceID), dataSource);
    }
    static std::shared_ptr<SXDevice> make(const AVAudioSessionPortDescription& portDescription) {
        return std::make_shared<SXDevice>(portDescription);
    }

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // Left for clients to fill; the framework never sets them.
    std::optional<int> nInputChannels() const { return nInputChannels_; }
    void setNInputChannels(std::optional<int> count) { nInputChannels_ = count; }
    std::optional<int> nOutputChannels() const { return nOutputChannels_; }
    void setNOutputChannels(std::optional<int> count) { nOutputChannels_ = count; }
    const std::string& deviceID() const { return deviceID_; }

    // The first of the session's available inputs with this device's name; none when there is none.
    std::optional<AVAudioSessionPortDescription> matchingInputPort() const;
    // The first data source of that port whose name occurs anywhere in the ID.
    std::optional<AVAudioSessionDataSourceDescription> matchingInputDataSource() const;

    // "<Device: name (deviceID)>"
    std::string description() const;
    bool isEqual(const SXDevice* other) const;
    bool operator==(const SXDevice& other) const { return isEqual(&other); }

private:
    std::string name_;
    std::optional<int> nInputChannels_;
    std::optional<int> nOutputChannels_;
    std::string deviceID_;
};
