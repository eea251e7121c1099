/*
 * Parses a meta event from raw bytes and renders it as text. The factory checks the marker and
 * type, then keeps only the event's own bytes; name reads text from their end, and description
 * appends it for the name-like types.
 */
#include "SXMIDIMetaEvent.h"

#include "MIDIVariableLengthQuantity.h"

#include <algorithm>

namespace {
bool isValidUTF8(const std::vector<uint8_t>& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        uint8_t b = bytes[i];
        int extra;
        uint32_t code;
        if (b < 0x80) { ++i; continue; }
        if ((b & 0xE0) == 0xC0) { extra = 1; code = b & 0x1F; }
        else if ((b & 0xF0) == 0xE0) { extra = 2; code = b & 0x0F; }
        else if ((b & 0xF8) == 0xF0) { extra = 3; code = b & 0x07; }
        else return false;
        // A sequence cut off by the end of the data is invalid.
        if (i + extra >= bytes.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        // Rejects overlong forms, surrogates and codes past U+10FFFF: C0 80 decodes to 0, below
        // the two-byte minimum 0x80.
        static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}
}  // namespace

std::optional<SXMIDIMetaEvent> SXMIDIMetaEvent::make(const std::vector<uint8_t>& data) {
    if (data.size() < 3 || data[0] != 0xFF) return std::nullopt;
    auto type = SXMIDIMetaEventType::make(data[1]);
    if (!type) return std::nullopt;
    auto [n, length] = MIDIVariableLengthQuantity::read(std::span(data).subspan(2));
    // Marker and type take 2 bytes, the length field n: FF 03 04 and "Bass" give 2 + 1 + 4 = 7,
    // and bytes after that are left out.
    std::size_t total = std::min<std::size_t>(data.size(), 2 + static_cast<std::size_t>(n) + length);
    return SXMIDIMetaEvent(std::vector<uint8_t>(data.begin(), data.begin() + total), *type, static_cast<int64_t>(length));
}

std::optional<std::string> SXMIDIMetaEvent::name() const {
    // The text sits at the end of data_, so counting back by the length skips the header.
    std::size_t count = std::min<std::size_t>(data_.size(), static_cast<std::size_t>(std::max<int64_t>(length_, 0)));
    std::vector<uint8_t> tail(data_.end() - count, data_.end());
    if (!isValidUTF8(tail)) return std::nullopt;
    return std::string(tail.begin(), tail.end());
}

std::string SXMIDIMetaEvent::description() const {
    std::string text = type_.description() + " " + std::to_string(length_) + " bytes long ";
    switch (type_) {
        case SXMIDIMetaEventType::trackName:
        case SXMIDIMetaEventType::instrumentName:
        case SXMIDIMetaEventType::programName:
        case SXMIDIMetaEventType::devicePortName:
        case SXMIDIMetaEventType::metaEvent10:
        case SXMIDIMetaEventType::metaEvent12:
            if (auto text2 = name()) text += "- " + *text2;
            break;
        default:
            break;
    }
    return text;
}
