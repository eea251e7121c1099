#pragma once

#include "MIDIPacketList.h"

#include <cstddef>
#include <functional>
#include <vector>

// Cuts the byte stream sent to one destination into whole MIDI messages, one per event, as an event
// graph such as JACK's wants them: running status is written out, real-time bytes become events of
// their own wherever they fall, and a SysEx message is gathered across packets and lists until its end
// byte. A SysEx longer than the cap, or interrupted by a status byte, is dropped; stray data bytes are
// skipped. Keeps its state between calls, so a message may be split anywhere.
class MIDIMessageSplitter {
public:
    using Emit = std::function<void(MIDITimeStamp time, const Byte* bytes, std::size_t size)>;

    explicit MIDIMessageSplitter(std::size_t sysExCap = 65536) : sysExCap_(sysExCap) {}

    void feed(MIDITimeStamp time, const Byte* bytes, std::size_t size, const Emit& emit);
    // Every packet of a list, each bounded by its own length.
    void feed(const MIDIPacketList* list, const Emit& emit);
    // Forgets any message in progress.
    void reset();

private:
    static std::size_t dataBytesFor(Byte status);

    std::size_t sysExCap_;
    std::vector<Byte> message_;
    std::vector<Byte> sysEx_;
    bool inSysEx_ = false;
    bool sysExOverflowed_ = false;
    Byte runningStatus_ = 0;
    std::size_t needed_ = 0;  // data bytes the message in progress still lacks
};
