/*
 * Cuts a header chunk out of the file's bytes and reads 16-bit numbers from its body.
 */
#include "MIDIFileHeaderChunk.h"

std::optional<MIDIFileHeaderChunk> MIDIFileHeaderChunk::make(std::span<const uint8_t> data) {
    auto bytes = cut(data, MIDIFileChunkType::header);
    if (!bytes) return std::nullopt;
    return MIDIFileHeaderChunk(std::move(*bytes));
}

std::optional<uint16_t> MIDIFileHeaderChunk::field(std::size_t offset) const {
    auto bytes = body();
    if (bytes.size() < offset + 2) return std::nullopt;
    // The high byte comes first: 0x01 0xE0 gives 480.
    return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}
