// Installed plug-ins' component codes: printable, from the URI alone, and told apart when two would meet.
#include "LV2ComponentCodes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace {

std::string text(OSType code) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[std::size_t(i)] = char((code >> (24 - 8 * i)) & 0xff);
    return s;
}

TEST(LV2ComponentCodes, AreFourPrintableCharactersFromTheURIAndItsHost) {
    const auto codes = LV2ComponentCodes::assign({"http://drobilla.net/plugins/mda/Delay",
                                                  "http://drobilla.net/plugins/mda/EPiano", "urn:example:thing"});
    for (const auto& c : codes)
        for (OSType code : {c.subType, c.manufacturer})
            for (char ch : text(code)) EXPECT_TRUE(std::islower(ch) || std::isdigit(ch)) << text(code);
    EXPECT_EQ(codes[0].manufacturer, codes[1].manufacturer) << "one maker, one code";
    EXPECT_NE(codes[0].subType, codes[1].subType);
    EXPECT_EQ(codes[0].subType, LV2ComponentCodes::codeOf("http://drobilla.net/plugins/mda/Delay"));
    // Fixed by the hash alone (FNV-1a's offset basis, for the empty text): the same on every machine and run.
    EXPECT_EQ(text(LV2ComponentCodes::codeOf("")), "pftn");
}

TEST(LV2ComponentCodes, AClashIsResolvedInURIOrderWhateverTheOrderListed) {
    // The same URI twice meets itself: the second in URI order takes its next code.
    const std::string a = "http://example.org/a", b = "http://example.org/b";
    const auto forward = LV2ComponentCodes::assign({a, b, a});
    const auto backward = LV2ComponentCodes::assign({a, a, b});
    std::set<std::pair<OSType, OSType>> distinct;
    for (const auto& c : forward) distinct.insert({c.subType, c.manufacturer});
    EXPECT_EQ(distinct.size(), 3u);
    EXPECT_EQ(forward[0].subType, LV2ComponentCodes::codeOf(a));
    EXPECT_EQ(forward[2].subType, LV2ComponentCodes::codeOf(a, 1));
    EXPECT_EQ(forward[1].subType, backward[2].subType) << "b keeps its code wherever it is listed";
}

TEST(LV2ComponentCodes, HostOfAURI) {
    struct Case {
        const char* uri;
        const char* host;
    };
    for (auto c : {Case{"http://drobilla.net/plugins/mda/Delay", "drobilla.net"},
                   Case{"https://user@example.org:8080/x#y", "example.org"}, Case{"http://lv2plug.in", "lv2plug.in"},
                   Case{"urn:example:thing", "example"}, Case{"urn:solo", "solo"}, Case{"plain", "plain"}})
        EXPECT_EQ(LV2ComponentCodes::hostOf(c.uri), c.host) << c.uri;
}

}  // namespace
