/*
 * Checks the text and the fields of a log entry, the switch that silences logging, and the way
 * single items are written, reading entries back through a capture.
 */
#include "SXLog.h"

#include <gtest/gtest.h>

#include <optional>

TEST(SXLog, WritesPositionTwiceAndEmptyItemsAsNil) {
    OSLogCapture capture;
    // The folder is dropped from the path, and the empty optional still takes its place as "nil".
    SXLogAt("/x/y/Z.ext", "f", 12, SXSettings::general(), OSLogType::info, "a", std::optional<int>{}, 3);
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "Z.ext:f:12:a nil 3 (Z.ext:f:12)");
    EXPECT_EQ(entries[0].category, "general");
    EXPECT_EQ(entries[0].subsystem, SXSettings::frameworkIdentifier());
    EXPECT_EQ(entries[0].type, OSLogType::info);
}

TEST(SXLog, WritesNothingWhileLoggingIsOff) {
    OSLogCapture capture;
    // The switch is shared state, so it is turned on again below for the tests that follow.
    SXSettings::setEnableLogging(false);
    SXLogTo(SXSettings::midi(), OSLogType::error, "anything", 1.5);
    SXSettings::setEnableLogging(true);
    EXPECT_TRUE(capture.entries().empty());
}

TEST(SXLog, ItemTexts) {
    EXPECT_EQ(SXLogText(1.0), "1.0");
    EXPECT_EQ(SXLogText(0.25), "0.25");
    EXPECT_EQ(SXLogText(44100.0), "44100.0");
    EXPECT_EQ(SXLogText(true), "true");
    EXPECT_EQ(SXLogText(nullptr), "nil");
    EXPECT_EQ(SXLogText(-7), "-7");
}
