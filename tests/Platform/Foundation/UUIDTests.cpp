/*
 * Checks that a fresh UUID prints as upper-case version 4 text, that a thousand in a row all
 * differ, and that fromString reads such text back, in lower case too.
 */
#include "UUID.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

TEST(UUID, TextIsUpperCaseHexInGroupsAndEachIsNew) {
    const std::regex form("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string text = UUID().uuidString();
        EXPECT_TRUE(std::regex_match(text, form)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(UUID, ReadsItsTextFormOnly) {
    const UUID id;
    EXPECT_EQ(UUID::fromString(id.uuidString()), id);
    EXPECT_EQ(UUID::fromString("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9")->uuidString(), "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
    // In order: empty, no hyphens, a G as the last digit, the fourth hyphen one place late at an
    // unchanged length, and a trailing space.
    for (const char* bad : {"", "0F1E2D3C4B5A49788695A4B3C2D1E0F9", "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0FG",
                            "0F1E2D3C-4B5A-4978-8695A-4B3C2D1E0F9", "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9 "})
        EXPECT_FALSE(UUID::fromString(bad)) << bad;
}
