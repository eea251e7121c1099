#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class Conductor;
class MIDIKnob;

// What the MIDI settings pop-over asks of the main container.
class MIDISettingsPopOverDelegate {
public:
    virtual ~MIDISettingsPopOverDelegate() = default;
    // A channel 0 ... 15, or a negative one for omni.
    virtual void midiChannelDidChange(std::int64_t channel) = 0;
    virtual const std::vector<std::shared_ptr<MIDIKnob>>& midiKnobs() const = 0;
    virtual const std::shared_ptr<Conductor>& conductor() const = 0;
    virtual void collectAndSaveAppSettings() = 0;
    // Brings the factory presets back; true once the restored list was written.
    virtual bool resetPresets() = 0;
};
