#pragma once

#include <cstdint>

// What the MIDI settings pop-over tells the main container: a channel 0 ... 15, or a negative one for omni.
class MIDISettingsPopOverDelegate {
public:
    virtual ~MIDISettingsPopOverDelegate() = default;
    virtual void midiChannelDidChange(std::int64_t channel) = 0;
};
