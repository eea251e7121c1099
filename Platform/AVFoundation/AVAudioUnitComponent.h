#pragma once

#include "CoreAudioTypes.h"

#include <cstdint>
#include <string>

// The type names the registry gives components, by component type.
extern const std::string AVAudioUnitTypeOutput;
extern const std::string AVAudioUnitTypeMusicDevice;
extern const std::string AVAudioUnitTypeMusicEffect;
extern const std::string AVAudioUnitTypeFormatConverter;
extern const std::string AVAudioUnitTypeEffect;
extern const std::string AVAudioUnitTypeMixer;
extern const std::string AVAudioUnitTypePanner;
extern const std::string AVAudioUnitTypeGenerator;
extern const std::string AVAudioUnitTypeOfflineEffect;
extern const std::string AVAudioUnitTypeMIDIProcessor;

// One entry of the component registry, as the component manager lists it.
class AVAudioUnitComponent {
public:
    // `registeredName` as the unit registered it: "Maker: Name" gives the name "Name" and the maker "Maker".
    AVAudioUnitComponent(const AudioComponentDescription& description, const std::string& registeredName,
                         uint32_t version);
    // An installed plug-in: its name and maker as it gives them, and its URI.
    AVAudioUnitComponent(const AudioComponentDescription& description, std::string name, std::string manufacturerName,
                         uint32_t version, std::string uri);

    const std::string& name() const { return name_; }
    const std::string& manufacturerName() const { return manufacturerName_; }
    // The platform's name of the component type (AVAudioUnitTypeEffect ...); the four characters of the type
    // for a type it does not name.
    const std::string& typeName() const { return typeName_; }
    const AudioComponentDescription& audioComponentDescription() const { return description_; }
    uint32_t version() const { return version_; }
    // The URI of the installed plug-in behind the component; empty for the program's own.
    const std::string& uri() const { return uri_; }

    static std::string typeNameOf(OSType componentType);

private:
    AudioComponentDescription description_;
    std::string name_, manufacturerName_, typeName_;
    uint32_t version_;
    std::string uri_;
};
