/*
 * Reads the fields of one chunk from its raw bytes and cuts such chunks off the front of a longer
 * run of bytes. The accessors tolerate short data by returning fewer bytes, none or 0, and the
 * validity checks build on them. cut() wraps the candidate bytes in a temporary chunk, so it
 * applies the same checks that callers can make later.
 */
#include "SXMIDIFileChunk.h"

#include <algorithm>
#include <string>

namespace {
// Needs at least four bytes, which callers check first. The bytes 00 00 00 06 give 6.
uint32_t bigEndian32(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}
}  // namespace

std::vector<uint8_t> SXMIDIFileChunk::typeData() const {
    const auto end = std::min<std::size_t>(4, rawData_.size());
    return std::vector<uint8_t>(rawData_.begin(), rawData_.begin() + static_cast<std::ptrdiff_t>(end));
}

std::vector<uint8_t> SXMIDIFileChunk::lengthData() const {
    if (rawData_.size() <= 4) return {};
    const auto end = std::min<std::size_t>(8, rawData_.size());
    return std::vector<uint8_t>(rawData_.begin() + 4, rawData_.begin() + static_cast<std::ptrdiff_t>(end));
}

std::vector<uint8_t> SXMIDIFileChunk::data() const {
    auto bytes = body();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::span<const uint8_t> SXMIDIFileChunk::body() const {
    // The span points into rawData_, so it must not outlive the chunk or a change to its bytes.
    if (rawData_.size() <= 8) return {};
    return std::span<const uint8_t>(rawData_).subspan(8);
}

std::optional<MIDIFileChunkType> SXMIDIFileChunk::type() const {
    auto tag = typeData();
    if (tag.size() != 4) return std::nullopt;
    // A tag byte from 0x80 on is a character of its own code, which never matches an ASCII tag.
    if (std::any_of(tag.begin(), tag.end(), [](uint8_t byte) { return byte >= 0x80; })) return std::nullopt;
    return MIDIFileChunkType::make(std::string(tag.begin(), tag.end()));
}

uint32_t SXMIDIFileChunk::length() const {
    auto bytes = lengthData();
    return bytes.size() == 4 ? bigEndian32(bytes) : 0;
}

bool SXMIDIFileChunk::isTypeValid() const { return typeData().size() == 4 && lengthData().size() == 4; }

// Not enough alone: with fewer than eight bytes both sides are 0 and agree, which is why isValid()
// asks for isTypeValid() too.
bool SXMIDIFileChunk::isLengthValid() const { return body().size() == length(); }

bool SXMIDIFileChunk::isHeader() const {
    auto kind = type();
    return kind && *kind == MIDIFileChunkType::header;
}

bool SXMIDIFileChunk::isTrack() const {
    auto kind = type();
    return kind && *kind == MIDIFileChunkType::track;
}

std::optional<std::vector<uint8_t>> SXMIDIFileChunk::cut(std::span<const uint8_t> bytes, MIDIFileChunkType expected) {
    if (bytes.size() < 9) return std::nullopt;
    // Added in 64 bits because a declared length of 0xFFFFFFFF plus 8 would wrap to 7 in 32 bits
    // and pass the size check below.
    const uint64_t span = 8 + static_cast<uint64_t>(bigEndian32(bytes.subspan(4, 4)));
    if (bytes.size() < span) return std::nullopt;
    SXMIDIFileChunk chunk(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(span)));
    auto kind = chunk.type();
    if (chunk.isNotValid() || !kind || *kind != expected) return std::nullopt;
    return std::move(chunk.rawData_);
}
