#pragma once

#include "CoreAudioTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// What the host reads of one port of an installed plug-in.
struct LV2PortInfo {
    enum class Kind { audioInput, audioOutput, controlInput, controlOutput, atomInput, atomOutput, cvInput, cvOutput,
                      unknown };
    uint32_t index = 0;
    Kind kind = Kind::unknown;
    std::string symbol;
    std::string name;
    float minimum = 0, maximum = 1, defaultValue = 0;  // control ports
    bool toggled = false;
    bool integer = false;
    std::string unit;                // units:unit URI of a control port, or empty
    bool supportsMIDI = false;       // an atom port that carries midi:MidiEvent
    bool controlDesignation = false; // an atom port designated lv2:control
    uint32_t minimumSize = 0;        // rsz:minimumSize of an atom port, in bytes
    bool connectionOptional = false;
    bool reportsLatency = false;
};

// What the host reads of one installed plug-in when it lists it: enough to type it, name it, describe it, and
// later host it without reading its data again.
struct LV2PluginInfo {
    std::string uri;
    std::string name;
    std::string manufacturerName;
    OSType componentType = 0;  // effect, instrument, MIDI processor or generator
    AudioComponentDescription description;
    uint32_t version = 0;
    std::vector<LV2PortInfo> ports;
    std::vector<std::string> requiredFeatures;
    std::vector<std::string> optionalFeatures;
    bool hasWorkerInterface = false;
    bool hasStateInterface = false;

    bool lists(const std::string& feature) const {
        for (const auto* list : {&requiredFeatures, &optionalFeatures})
            for (const auto& f : *list)
                if (f == feature) return true;
        return false;
    }
    std::size_t count(LV2PortInfo::Kind kind) const {
        std::size_t n = 0;
        for (const auto& p : ports) n += p.kind == kind;
        return n;
    }
};
