/*
 * Checks how raw bytes become one MIDI message, with a table that pairs each input with whether it
 * is read and what is kept. The status byte decides the length: 0xC2 keeps two bytes of three,
 * while 0x90 with only two is refused.
 */
#include "LV2MIDIMessage.h"

#include <gtest/gtest.h>

#include <vector>

TEST(LV2MIDIMessage, ReadsAMessageOnlyToItsLengthAndSkipsShortOnes) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool read;
        std::vector<uint8_t> message;
    };
    const std::vector<Case> cases{
        {{0x90, 60, 100}, true, {0x90, 60, 100}},
        {{0x83, 60, 0, 0x99, 0x99}, true, {0x83, 60, 0}},  // bytes past the message are not read
        {{0xC2, 7, 0x55}, true, {0xC2, 7}},               // two-byte message: the third belongs to nothing
        {{0xD0, 30}, true, {0xD0, 30}},
        {{0xE1, 0, 64}, true, {0xE1, 0, 64}},
        {{0xF8}, true, {0xF8}},
        {{0xF2, 1, 2}, true, {0xF2, 1, 2}},
        {{0xF3, 4}, true, {0xF3, 4}},
        {{0x90, 60}, false, {}},  // short
        {{0xB0}, false, {}},
        {{0xF2, 1}, false, {}},
        {{}, false, {}},
        {{0x40, 60, 100}, false, {}},  // running status is not a message
        {{0xF0, 1, 2, 0xF7}, false, {}},
        {{0xF7}, false, {}},
    };
    for (const auto& c : cases) {
        // A new message for each case: after a refusal the expected bytes are empty, so its length
        // must be 0.
        LV2MIDIMessage message;
        ASSERT_EQ(LV2MIDIMessage::read(c.bytes.data(), c.bytes.size(), message), c.read)
            << testing::PrintToString(c.bytes);
        EXPECT_EQ(std::vector<uint8_t>(message.bytes, message.bytes + message.length), c.message);
        EXPECT_EQ(message.length, c.message.size());
    }
    LV2MIDIMessage message;
    // A null pointer is refused even when the length given with it is not zero.
    EXPECT_FALSE(LV2MIDIMessage::read(nullptr, 3, message));
}
