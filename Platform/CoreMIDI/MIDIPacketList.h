#pragma once

#include "MIDITypes.h"

#include <cstddef>
#include <vector>

// The packet-list layout of the MIDI services, packed to 4 bytes: a list is its packet count followed
// by the packets; a packet is a time stamp, a length and that many data bytes (256 declared, but a
// packet in a large enough list may hold up to 65535). The next packet starts at the first multiple
// of 4 at or after the end of the previous one's data.
#pragma pack(push, 4)
struct MIDIPacket {
    MIDITimeStamp timeStamp;
    uint16_t length;
    Byte data[256];
};

struct MIDIPacketList {
    uint32_t numPackets;
    MIDIPacket packet[1];
};
#pragma pack(pop)

inline constexpr std::size_t kMIDIPacketHeaderSize = offsetof(MIDIPacket, data);      // 10
inline constexpr std::size_t kMIDIPacketListHeaderSize = offsetof(MIDIPacketList, packet);  // 4

// A packet's data bytes, all `length` of them (which may run past the declared 256).
inline const Byte* MIDIPacketBytes(const MIDIPacket* packet) {
    return reinterpret_cast<const Byte*>(packet) + kMIDIPacketHeaderSize;
}

// Starts an empty list; the result is where the first packet goes.
MIDIPacket* MIDIPacketListInit(MIDIPacketList* list);

// Appends a packet after `current` (the result of the last Init or Add). Null when the packet does not fit
// in `listSize` bytes or holds more than 65535 bytes; the list is then unchanged.
MIDIPacket* MIDIPacketListAdd(MIDIPacketList* list, ByteCount listSize, MIDIPacket* current, MIDITimeStamp time,
                              ByteCount nData, const Byte* data);

// The packet after this one.
const MIDIPacket* MIDIPacketNext(const MIDIPacket* packet);
MIDIPacket* MIDIPacketNext(MIDIPacket* packet);

// The number of bytes the list occupies, from its count through the end of its last packet's data.
std::size_t MIDIPacketListByteSize(const MIDIPacketList* list);

// One packet's content, for building lists from values.
struct MIDIPacketData {
    MIDITimeStamp timeStamp = 0;
    std::vector<Byte> bytes;
    bool operator==(const MIDIPacketData&) const = default;
};

// An owned, well-formed packet list.
class MIDIPacketListBuffer {
public:
    MIDIPacketListBuffer();
    explicit MIDIPacketListBuffer(const std::vector<MIDIPacketData>& packets);
    // Copies a list (its extent found by walking its packets).
    static MIDIPacketListBuffer copyOf(const MIDIPacketList* list);

    // Bytes beyond the 65535 a packet holds go on in further packets with the same time stamp.
    void add(MIDITimeStamp timeStamp, const std::vector<Byte>& bytes);
    const MIDIPacketList* list() const { return reinterpret_cast<const MIDIPacketList*>(storage_.data()); }
    MIDIPacketList* list() { return reinterpret_cast<MIDIPacketList*>(storage_.data()); }
    std::size_t byteSize() const { return used_; }
    std::vector<MIDIPacketData> packets() const;

private:
    std::vector<uint32_t> storage_;  // 4-byte aligned
    std::size_t used_ = kMIDIPacketListHeaderSize;
};
