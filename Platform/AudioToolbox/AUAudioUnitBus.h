#pragma once

#include "AVAudioFormat.h"

#include <memory>

class AUAudioUnit;

// One input or output bus of a unit, with its stream format.
class AUAudioUnitBus {
public:
    // Throws OSStatusError(kAudioUnitErr_FormatNotSupported) for an empty format.
    explicit AUAudioUnitBus(const AVAudioFormat& format);
    static std::shared_ptr<AUAudioUnitBus> make(const AVAudioFormat& format) {
        return std::make_shared<AUAudioUnitBus>(format);
    }

    const AVAudioFormat& format() const { return format_; }
    // Throws OSStatusError for an empty format or more channels than maximumChannelCount.
    void setFormat(const AVAudioFormat& format);
    uint32_t maximumChannelCount() const { return maximumChannelCount_; }
    void setMaximumChannelCount(uint32_t count) { maximumChannelCount_ = count; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    int64_t index() const { return index_; }
    std::shared_ptr<AUAudioUnit> ownerAudioUnit() const { return owner_.lock(); }

private:
    friend class AUAudioUnitBusArray;
    AVAudioFormat format_;
    uint32_t maximumChannelCount_ = 64;
    bool enabled_ = true;
    std::string name_;
    int64_t index_ = 0;
    std::weak_ptr<AUAudioUnit> owner_;
};
