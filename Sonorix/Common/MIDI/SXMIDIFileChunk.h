#pragma once

#include "MIDIFileChunkType.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// One chunk of a MIDI file: a four-letter tag, a 32-bit big-endian length, then a body of that many
// bytes. The values below are computed from the bytes each time.
class SXMIDIFileChunk {
public:
    const std::vector<uint8_t>& rawData() const { return rawData_; }
    std::vector<uint8_t> typeData() const;    // bytes 0-3
    std::vector<uint8_t> lengthData() const;  // bytes 4-7
    std::vector<uint8_t> data() const;        // the body, from byte 8 on
    // The body without a copy.
    std::span<const uint8_t> body() const;

    std::optional<MIDIFileChunkType> type() const;
    uint32_t length() const;
    bool isTypeValid() const;
    bool isLengthValid() const;
    bool isValid() const { return isTypeValid() && isLengthValid(); }
    bool isNotValid() const { return !isValid(); }
    bool isHeader() const;
    bool isTrack() const;

protected:
    explicit SXMIDIFileChunk(std::vector<uint8_t> rawData) : rawData_(std::move(rawData)) {}
    // The bytes of a valid chunk of the `expected` kind at the front of `bytes` (which run from the
    // chunk's start to the end of the file); nothing when they hold none. Never reads past `bytes`.
    static std::optional<std::vector<uint8_t>> cut(std::span<const uint8_t> bytes, MIDIFileChunkType expected);

    std::vector<uint8_t> rawData_;
};
