/*
 * Builds, walks and measures packet lists held in raw memory. MIDIPacketListAdd writes into a
 * caller's fixed block, while MIDIPacketListBuffer grows its own storage in the same layout, so
 * the same MIDIPacketNext walk reads both. A walk is bounded by numPackets and relies on the
 * length of each packet it passes, since nothing else marks where the next one starts.
 */
#include "MIDIPacketList.h"

#include <algorithm>
#include <cstring>

namespace {
// 13 becomes 16, and 16 stays 16.
std::size_t align4(std::size_t n) { return (n + 3u) & ~std::size_t(3); }
}

MIDIPacket* MIDIPacketListInit(MIDIPacketList* list) {
    list->numPackets = 0;
    return &list->packet[0];
}

// While the list is empty, current is ignored. The count is raised last, after the packet's bytes
// are in place.
MIDIPacket* MIDIPacketListAdd(MIDIPacketList* list, ByteCount listSize, MIDIPacket* current, MIDITimeStamp time,
                              ByteCount nData, const Byte* data) {
    if (nData > 0xFFFF) return nullptr;
    auto* base = reinterpret_cast<Byte*>(list);
    MIDIPacket* packet = list->numPackets == 0 ? &list->packet[0] : MIDIPacketNext(current);
    auto start = static_cast<std::size_t>(reinterpret_cast<Byte*>(packet) - base);
    // Counts the data but no padding after it: 3 bytes in a first packet need 4 + 10 + 3 = 17,
    // though a second packet would start at 20.
    if (start + kMIDIPacketHeaderSize + nData > listSize) return nullptr;
    std::memcpy(reinterpret_cast<Byte*>(packet), &time, sizeof time);
    auto length = static_cast<uint16_t>(nData);
    std::memcpy(reinterpret_cast<Byte*>(packet) + sizeof time, &length, sizeof length);
    if (nData > 0) std::memcpy(reinterpret_cast<Byte*>(packet) + kMIDIPacketHeaderSize, data, nData);
    ++list->numPackets;
    return packet;
}

// Rounds the address, not the offset in the list, so the list itself must begin on a 4-byte
// boundary.
const MIDIPacket* MIDIPacketNext(const MIDIPacket* packet) {
    auto address = reinterpret_cast<std::uintptr_t>(packet) + kMIDIPacketHeaderSize + packet->length;
    return reinterpret_cast<const MIDIPacket*>(align4(address));
}

MIDIPacket* MIDIPacketNext(MIDIPacket* packet) {
    return const_cast<MIDIPacket*>(MIDIPacketNext(static_cast<const MIDIPacket*>(packet)));
}

// Padding after the last packet is left out, and an empty list measures 4.
std::size_t MIDIPacketListByteSize(const MIDIPacketList* list) {
    std::size_t end = kMIDIPacketListHeaderSize;
    const MIDIPacket* packet = &list->packet[0];
    auto base = reinterpret_cast<std::uintptr_t>(list);
    for (uint32_t i = 0; i < list->numPackets; ++i) {
        end = reinterpret_cast<std::uintptr_t>(packet) - base + kMIDIPacketHeaderSize + packet->length;
        packet = MIDIPacketNext(packet);
    }
    return end;
}

// One zero word is already a valid empty list, its count being 0.
MIDIPacketListBuffer::MIDIPacketListBuffer() : storage_(1, 0) {}

MIDIPacketListBuffer::MIDIPacketListBuffer(const std::vector<MIDIPacketData>& packets) : MIDIPacketListBuffer() {
    for (const auto& p : packets) add(p.timeStamp, p.bytes);
}

MIDIPacketListBuffer MIDIPacketListBuffer::copyOf(const MIDIPacketList* list) {
    MIDIPacketListBuffer copy;
    const MIDIPacket* packet = &list->packet[0];
    for (uint32_t i = 0; i < list->numPackets; ++i) {
        copy.add(packet->timeStamp, std::vector<Byte>(MIDIPacketBytes(packet), MIDIPacketBytes(packet) + packet->length));
        packet = MIDIPacketNext(packet);
    }
    return copy;
}

void MIDIPacketListBuffer::add(MIDITimeStamp timeStamp, const std::vector<Byte>& bytes) {
    constexpr std::size_t kLongest = 0xFFFF;
    if (bytes.size() > kLongest) {
        // 70000 bytes become packets of 65535 and 4465, added in order by calls that take the
        // short path below.
        for (std::size_t start = 0; start < bytes.size(); start += kLongest) {
            auto end = std::min(bytes.size(), start + kLongest);
            add(timeStamp, std::vector<Byte>(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                             bytes.begin() + static_cast<std::ptrdiff_t>(end)));
        }
        return;
    }
    std::size_t start = list()->numPackets == 0 ? kMIDIPacketListHeaderSize : align4(used_);
    std::size_t needed = start + kMIDIPacketHeaderSize + bytes.size();
    // Rounded up to whole words: 17 bytes take 5. Growing may move the storage, so base is taken
    // afterwards, and pointers from an earlier list() go stale.
    if (storage_.size() * 4 < needed) storage_.resize((needed + 3) / 4, 0);
    auto* base = reinterpret_cast<Byte*>(storage_.data());
    auto length = static_cast<uint16_t>(bytes.size());
    std::memcpy(base + start, &timeStamp, sizeof timeStamp);
    std::memcpy(base + start + sizeof timeStamp, &length, sizeof length);
    if (!bytes.empty()) std::memcpy(base + start + kMIDIPacketHeaderSize, bytes.data(), bytes.size());
    ++list()->numPackets;
    used_ = needed;
}

std::vector<MIDIPacketData> MIDIPacketListBuffer::packets() const {
    std::vector<MIDIPacketData> result;
    const MIDIPacket* packet = &list()->packet[0];
    for (uint32_t i = 0; i < list()->numPackets; ++i) {
        result.push_back({packet->timeStamp, std::vector<Byte>(MIDIPacketBytes(packet), MIDIPacketBytes(packet) + packet->length)});
        packet = MIDIPacketNext(packet);
    }
    return result;
}
