#pragma once

#include "SXMIDIListener.h"
#include "SXMIDISystemRealTimeObserver.h"

#include <memory>
#include <vector>

// The transport state of an outside MIDI clock leader (stopped, playing, paused), kept from the start
// (0xFA), continue (0xFB) and stop (0xFC) bytes; each of them is told to the observers. Fed by its owner,
// the tempo listener: registered with the hub directly it keeps every listener default and hears nothing.
// Observers are held weakly, in order, duplicates allowed.
class SXMIDISystemRealTimeListener : public SXMIDIListener {
public:
    enum class SRTState { stopped, playing, paused };

    SXMIDISystemRealTimeListener() = default;
    static std::shared_ptr<SXMIDISystemRealTimeListener> make() {
        return std::make_shared<SXMIDISystemRealTimeListener>();
    }

    SRTState state() const { return state_; }
    void setState(SRTState state) { state_ = state; }

    // The state machine, on the first byte of `data`; the offset is not used.
    using SXMIDIListener::receivedMIDISystemCommand;
    void receivedMIDISystemCommand(const std::vector<uint8_t>& data, MIDITimeStamp offset);

    void addObserver(const std::shared_ptr<SXMIDISystemRealTimeObserver>& observer);
    // Removes every entry that is `observer`, and entries whose observer is gone.
    void removeObserver(const SXMIDISystemRealTimeObserver& observer);
    // Empties the list; the observer given is not used.
    void removeAllObserver(const SXMIDISystemRealTimeObserver* observer = nullptr);
    std::vector<std::shared_ptr<SXMIDISystemRealTimeObserver>> observers() const;

private:
    SRTState state_ = SRTState::stopped;
    std::vector<std::weak_ptr<SXMIDISystemRealTimeObserver>> observers_;
};
