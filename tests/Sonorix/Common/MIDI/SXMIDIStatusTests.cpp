/*
 * Checks the small MIDI value types against tables of inputs and expected results: status kinds,
 * status bytes, system commands, controller numbers, time formats and byte helpers. A channel
 * status byte holds the kind in its high four bits and the channel in its low four, and the tests
 * go both from byte to parts and from parts to byte. Lookups that find nothing give an empty
 * optional rather than a default. The tests share no state, so their order does not matter.
 */
#include "MIDIByteExtensions.h"
#include "MIDITimeFormat.h"
#include "SXMIDIControl.h"
#include "SXMIDIStatus.h"
#include "SXMIDIStatusType.h"
#include "SXMIDISystemCommand.h"

#include <gtest/gtest.h>

// The raw value is the high nibble of a status byte. The length counts the status byte too, so
// Program Change is 2: status and one data byte.
TEST(SXMIDIStatusType, KindsTextsAndLengths) {
    struct Case {
        int raw;
        const char* text;
        int length;
    };
    const Case cases[] = {{8, "Note Off", 3},          {9, "Note On", 3},
                          {10, "Polyphonic Aftertouch / Pressure", 3},
                          {11, "Control Change", 3},   {12, "Program Change", 2},
                          {13, "Channel Aftertouch / Pressure", 2},
                          {14, "Pitch Wheel", 3}};
    for (const auto& c : cases) {
        auto kind = SXMIDIStatusType::make(c.raw);
        ASSERT_TRUE(kind) << c.raw;
        EXPECT_EQ(kind->rawValue(), c.raw);
        EXPECT_EQ(kind->description(), c.text);
        EXPECT_EQ(kind->length(), c.length) << c.text;
        // from() takes a whole status byte and ignores the channel: raw 9 gives 9 * 16 + 5 = 0x95,
        // which is still Note On.
        EXPECT_EQ(SXMIDIStatusType::from(static_cast<uint8_t>(c.raw * 16 + 5)), kind);
    }
    // 7 and 15 lie just outside the kinds 8 to 14. The same limits hold for whole bytes: 0xF0 has
    // high nibble 15, and 0x45 has high nibble 4, which marks a data byte.
    EXPECT_FALSE(SXMIDIStatusType::make(7));
    EXPECT_FALSE(SXMIDIStatusType::make(15));
    EXPECT_FALSE(SXMIDIStatusType::from(0xF0));
    EXPECT_FALSE(SXMIDIStatusType::from(0x45));
}

TEST(SXMIDIStatus, FromBytes) {
    EXPECT_FALSE(SXMIDIStatus::make(0x7F));
    EXPECT_FALSE(SXMIDIStatus::make(0xF8));
    EXPECT_TRUE(SXMIDIStatus::make(0x80));
    EXPECT_TRUE(SXMIDIStatus::make(0xEF));
    // 0xEF splits into 14, the pitch wheel, and 15, the highest channel.
    auto status = SXMIDIStatus::make(0xEF);
    EXPECT_EQ(status->type(), SXMIDIStatusType::pitchWheel);
    EXPECT_EQ(status->channel(), 15);
}

TEST(SXMIDIStatus, FromKindAndChannel) {
    struct Case {
        SXMIDIStatusType type;
        uint8_t channel;
        uint8_t byte;
        int length;
        const char* description;
    };
    const Case cases[] = {
        {SXMIDIStatusType::noteOn, 3, 0x93, 3, "Note On channel 3"},
        {SXMIDIStatusType::programChange, 0, 0xC0, 2, "Program Change channel 0"},
        {SXMIDIStatusType::channelAftertouch, 9, 0xD9, 2, "Channel Aftertouch / Pressure channel 9"},
        {SXMIDIStatusType::noteOff, 15, 0x8F, 3, "Note Off channel 15"},
        {SXMIDIStatusType::controllerChange, 1, 0xB1, 3, "Control Change channel 1"},
        {SXMIDIStatusType::polyphonicAftertouch, 2, 0xA2, 3, "Polyphonic Aftertouch / Pressure channel 2"},
        // The channel is added, not masked: out-of-range channels change the kind.
        {SXMIDIStatusType::pitchWheel, 16, 0xF0, 0, "Command: SysEx Begin"},
        {SXMIDIStatusType::pitchWheel, 20, 0xF4, 0, "Invalid message"},
    };
    // The byte is kind * 16 + channel: 9 * 16 + 3 = 0x93. Pitch wheel with channel 16 gives 224 +
    // 16 = 0xF0, a system command, and with channel 20 it gives 0xF4, which is no known command.
    // Neither has a kind, so the length is 0.
    for (const auto& c : cases) {
        SXMIDIStatus status(c.type, c.channel);
        EXPECT_EQ(status.byte(), c.byte);
        EXPECT_EQ(status.length(), c.length);
        EXPECT_EQ(status.description(), c.description);
        // data() holds the status byte alone, even where length() is 2 or 3.
        EXPECT_EQ(status.data(), std::vector<uint8_t>{c.byte});
    }
    SXMIDIStatus noteOn(SXMIDIStatusType::noteOn, 3);
    EXPECT_EQ(noteOn.type(), SXMIDIStatusType::noteOn);
    EXPECT_EQ(noteOn.channel(), 3);
}

TEST(SXMIDIStatus, FromSystemCommand) {
    SXMIDIStatus clock{SXMIDISystemCommand(SXMIDISystemCommand::clock)};
    EXPECT_EQ(clock.byte(), 0xF8);
    EXPECT_FALSE(clock.type());
    EXPECT_EQ(clock.length(), 0);
    // channel() returns the low nibble whatever the byte is, so the clock byte 0xF8 gives 8. Check
    // type() first, as the value means a channel only when there is a kind.
    EXPECT_EQ(clock.channel(), 8);
    EXPECT_EQ(clock.description(), "Command: Timing Clock");
}

TEST(SXMIDISystemCommand, BytesAndTexts) {
    struct Case {
        uint8_t byte;
        const char* text;
    };
    const Case cases[] = {{0xF0, "SysEx Begin"},   {0xF1, "Timecode Quater Frame"}, {0xF2, "Song Position"},
                          {0xF3, "Song Selection"}, {0xF6, "Tune Request"},         {0xF7, "SysEx End"},
                          {0xF8, "Timing Clock"},   {0xFA, "Start"},                {0xFB, "Continue"},
                          {0xFC, "Stop"},           {0xFE, "Active Sensing"},       {0xFF, "System Reset"}};
    for (const auto& c : cases) {
        auto command = SXMIDISystemCommand::make(c.byte);
        ASSERT_TRUE(command) << int(c.byte);
        EXPECT_EQ(command->description(), c.text);
        EXPECT_EQ(command->byte(), c.byte);
        EXPECT_EQ(command->rawValue(), c.byte);
        EXPECT_EQ(command->data(), std::vector<uint8_t>{c.byte});
    }
    // 0xF4, 0xF5, 0xF9 and 0xFD are the gaps in the system range, while 0xEF and 0x00 lie below
    // it.
    for (uint8_t none : {0xF4, 0xF5, 0xF9, 0xFD, 0xEF, 0x00})
        EXPECT_FALSE(SXMIDISystemCommand::make(none)) << int(none);
    // The constant ends in an underscore because continue is a C++ keyword.
    EXPECT_EQ(SXMIDISystemCommand::make(0xFB), SXMIDISystemCommand::continue_);
}

TEST(SXMIDIControl, NamedNumbers) {
    struct Case {
        int number;
        std::optional<SXMIDIControl::Value> control;
    };
    const Case cases[] = {{36, SXMIDIControl::footControlLsb},
                          {32, SXMIDIControl::cc32},
                          {33, SXMIDIControl::modulationWheelLsb},
                          {1, SXMIDIControl::modulationWheel},
                          {64, SXMIDIControl::damperOnOff},
                          {127, SXMIDIControl::polyOperation},
                          {0, SXMIDIControl::cc0},
                          {45, SXMIDIControl::effectControl2Lsb},
                          {35, std::nullopt},
                          {41, std::nullopt},
                          {46, std::nullopt},
                          {63, std::nullopt},
                          {68, std::nullopt},
                          {102, std::nullopt},
                          {119, std::nullopt},
                          {128, std::nullopt},
                          {200, std::nullopt}};
    for (const auto& c : cases) {
        auto control = SXMIDIControl::make(c.number);
        // An assertion rather than an expectation, so a mismatch ends the test before the optional
        // is used.
        ASSERT_EQ(control.has_value(), c.control.has_value()) << c.number;
        if (control) {
            EXPECT_EQ(control->rawValue(), c.number);
        }
    }
    // Counts the named numbers over 0 to 255, so adding or dropping a name fails here even if its
    // number is not in the table. Update the total along with the set.
    int named = 0;
    for (int n = 0; n < 256; ++n) named += SXMIDIControl::make(n).has_value();
    EXPECT_EQ(named, 81);
}

TEST(MIDITimeFormat, RawValues) {
    EXPECT_EQ(MIDITimeFormat::make(0), MIDITimeFormat::ticksPerBeat);
    EXPECT_EQ(MIDITimeFormat::make(1), MIDITimeFormat::framesPerSecond);
    EXPECT_FALSE(MIDITimeFormat::make(2));
}

// highBit and lowBit return four-bit halves, not single bits: 0x9C gives 9 and 12.
TEST(MIDIByteExtensions, NibblesAndHex) {
    EXPECT_EQ(highBit(0x9C), 9);
    EXPECT_EQ(lowBit(0x9C), 12);
    EXPECT_EQ(hex(0x0A), "0x0A");
    EXPECT_EQ(hex(0xAB), "0xAB");
    EXPECT_EQ(hexString({0x07, 0xA1, 0x20}), "07A120");
    EXPECT_EQ(hexString({}), "");
    // Bytes are read with the highest first: 7 * 65536 + 161 * 256 + 32 = 500000.
    EXPECT_EQ(hexValue({0x07, 0xA1, 0x20}), 500000);
    // No bytes means no value, which is different from a value of 0.
    EXPECT_FALSE(hexValue({}));
    // This would be 2^63, one more than a signed 64-bit number can hold. The limit is on the value
    // and not on the count of bytes, so the nine bytes in the next check, eight of them zero,
    // still give 1.
    EXPECT_FALSE(hexValue({0x80, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(hexValue({0, 0, 0, 0, 0, 0, 0, 0, 1}), 1);
    EXPECT_EQ(hexValue({0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), INT64_MAX);
}
