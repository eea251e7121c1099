/*
 * Checks the readers for the parts of a MIDI file track: variable-length numbers, meta events,
 * SysEx messages, and chunk events, which hold one delta time with its message. The first three
 * are read from the front of a byte vector and leave alone what lies behind them, since in a file
 * the next event follows directly. Delta times and the lengths of meta events share the
 * variable-length format.
 */
#include "MIDISysExMessage.h"
#include "MIDIVariableLengthQuantity.h"
#include "SXMIDIFileChunkEvent.h"
#include "SXMIDIMetaEvent.h"

#include <gtest/gtest.h>

TEST(MIDIVariableLengthQuantity, Reads) {
    struct Case {
        std::vector<uint8_t> bytes;
        int used;
        uint32_t value;
    };
    // Each byte gives seven bits, and a set high bit says another follows: 0x83 0x60 is 3 * 128 +
    // 96 = 480, and 0x90 is not touched. If the input ends while the high bit is still set, what
    // was read so far counts, so 0x81 0x81 gives 129.
    const Case cases[] = {{{0x00}, 1, 0},
                          {{0x7F}, 1, 127},
                          {{0x81, 0x00}, 2, 128},
                          {{0x83, 0x60, 0x90}, 2, 480},
                          {{0xFF, 0xFF, 0xFF, 0x7F}, 4, 268435455},
                          {{0x81, 0x81}, 2, 129},
                          {{0x81, 0x80, 0x80, 0x80, 0x80, 0x00}, 6, 0}};  // no four-byte limit, high bits lost
    for (const auto& c : cases) {
        auto [used, value] = MIDIVariableLengthQuantity::read(c.bytes);
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(value, c.value);
    }
    EXPECT_FALSE(MIDIVariableLengthQuantity::make(std::vector<uint8_t>{}));
    auto quantity = MIDIVariableLengthQuantity::make(std::vector<uint8_t>{0x81, 0x48, 0xFF});
    ASSERT_TRUE(quantity);
    EXPECT_EQ(quantity->data, (std::vector<uint8_t>{0x81, 0x48}));
    EXPECT_EQ(quantity->length(), 2);
    EXPECT_EQ(quantity->quantity(), 200u);
}

TEST(SXMIDIMetaEvent, FromBytes) {
    auto end = SXMIDIMetaEvent::make({0xFF, 0x2F, 0x00});
    ASSERT_TRUE(end);
    EXPECT_EQ(end->type(), SXMIDIMetaEventType::endOfTrack);
    EXPECT_EQ(end->length(), 0);
    EXPECT_EQ(end->data(), (std::vector<uint8_t>{0xFF, 0x2F, 0x00}));
    EXPECT_EQ(end->description(), "End of Track 0 bytes long ");
    // Bytes alone carry no time; the position is there for events listed by SXMIDIFileTrack.
    EXPECT_FALSE(end->positionInBeats);

    auto tempo = SXMIDIMetaEvent::make({0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00});
    ASSERT_TRUE(tempo);
    EXPECT_EQ(tempo->data(), (std::vector<uint8_t>{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));

    // Unknown types, a missing length and a first byte other than 0xFF are refused.
    EXPECT_FALSE(SXMIDIMetaEvent::make({0xFF, 0x0B, 0x00}));
    EXPECT_FALSE(SXMIDIMetaEvent::make({0xFF, 0x60, 0x00}));
    EXPECT_FALSE(SXMIDIMetaEvent::make({0xFF, 0x2F}));
    EXPECT_FALSE(SXMIDIMetaEvent::make({0xF0, 0x2F, 0x00}));

    std::vector<uint8_t> text = {0xFF, 0x01, 0x81, 0x48};
    text.insert(text.end(), 200, 'a');
    auto long_ = SXMIDIMetaEvent::make(text);
    ASSERT_TRUE(long_);
    // Two bytes of kind, two of length (0x81 0x48 = 200) and 200 of text.
    EXPECT_EQ(long_->data().size(), 204u);
    EXPECT_EQ(long_->length(), 200);

    // A declared length past the end only shortens the data.
    auto cut = SXMIDIMetaEvent::make({0xFF, 0x03, 0x10, 'a', 'b'});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->data().size(), 5u);
    // length() stays the declared 0x10 = 16 though only two text bytes are there, so it is no
    // bound for reading data().
    EXPECT_EQ(cut->length(), 16);
}

TEST(SXMIDIMetaEvent, NamesInDescriptions) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* description;
    };
    // 0xC3 opens a two-byte UTF-8 character and 0x28 cannot continue it, so the name and its dash
    // are left out.
    const Case cases[] = {
        {{0xFF, 0x03, 0x04, 'B', 'a', 's', 's'}, "Track Name 4 bytes long - Bass"},
        {{0xFF, 0x04, 0x02, 'O', 'x'}, "Instrument Name 2 bytes long - Ox"},
        {{0xFF, 0x09, 0x01, 'P'}, "Device (Port) Name 1 bytes long - P"},
        {{0xFF, 0x01, 0x02, 'h', 'i'}, "Text Event 2 bytes long "},   // no name part for text events
        {{0xFF, 0x03, 0x02, 0xC3, 0x28}, "Track Name 2 bytes long "},  // not UTF-8: no name
    };
    for (const auto& c : cases) {
        auto event = SXMIDIMetaEvent::make(c.bytes);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->description(), c.description);
    }
    EXPECT_FALSE(SXMIDIMetaEvent::make({0xFF, 0x03, 0x02, 0xC3, 0x28})->name());
}

TEST(MIDISysExMessage, FromBytes) {
    auto message = MIDISysExMessage::make({0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x90});
    ASSERT_TRUE(message);
    // The length counts the closing 0xF7: five bytes after 0xF0 0x05, seven in all.
    EXPECT_EQ(message->data(), (std::vector<uint8_t>{0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    EXPECT_EQ(message->length(), 5);
    EXPECT_EQ(message->description(), "MIDI SysEx message 5 bytes long");
    EXPECT_FALSE(MIDISysExMessage::make({0xF0, 0x01}));
    EXPECT_FALSE(MIDISysExMessage::make({0xFF, 0x01, 0x00}));
}

TEST(SXMIDIFileChunkEvent, DerivedValues) {
    SXMIDIFileChunkEvent note;
    note.data = {0x83, 0x60, 0x90, 0x3C, 0x64};
    note.timeOffset = 960;
    note.timeDivision = 480;
    EXPECT_EQ(note.deltaTime(), 480u);
    // (960 + 480) / 480 = 3, because timeOffset is the time before the event's own delta.
    EXPECT_DOUBLE_EQ(note.positionInBeats(), 3.0);
    EXPECT_EQ(note.eventData(), (std::vector<uint8_t>{0x90, 0x3C, 0x64}));
    EXPECT_EQ(note.typeIndex(), 2u);

    struct Case {
        std::vector<uint8_t> data;
        std::optional<std::size_t> typeIndex;
    };
    // The index points at the byte that tells the kind. After 0xFF that is the meta type, or the
    // 0xFF itself when nothing follows; an undefined status such as 0xF4 has none.
    const Case cases[] = {{{0x00, 0xFF, 0x03, 0x04}, 2},
                          {{0x00, 0xFF}, 1},
                          {{0x00, 0xF4, 0x01}, std::nullopt},
                          {{0x00, 0xF8}, 1},
                          {{0x81, 0x80}, std::nullopt},  // the delta time takes everything
                          {{}, std::nullopt}};
    for (const auto& c : cases) {
        SXMIDIFileChunkEvent event;
        event.data = c.data;
        EXPECT_EQ(event.typeIndex(), c.typeIndex);
    }
    SXMIDIFileChunkEvent empty;
    EXPECT_EQ(empty.deltaTime(), 0u);
    EXPECT_TRUE(empty.eventData().empty());
}
