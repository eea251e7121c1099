// Installed plug-ins' component codes: printable, from the URI alone, and told apart when two would meet.
#include "LV2ComponentCodes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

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
    // Two plug-ins of one maker whose URIs hash to the same subtype: the later URI (in URI order, not as listed)
    // takes its next code.
    const std::string first = "http://example.org/plugins/p7060", second = "http://example.org/plugins/p87";
    ASSERT_LT(first, second);
    ASSERT_EQ(LV2ComponentCodes::codeOf(first), LV2ComponentCodes::codeOf(second));
    for (const auto& listed : {std::vector<std::string>{first, second}, std::vector<std::string>{second, first}}) {
        SCOPED_TRACE(listed[0]);
        const auto codes = LV2ComponentCodes::assign(listed);
        const std::size_t at = listed[0] == first ? 0 : 1;
        EXPECT_EQ(codes[at].subType, LV2ComponentCodes::codeOf(first));
        EXPECT_EQ(codes[1 - at].subType, LV2ComponentCodes::codeOf(second, 1));
        EXPECT_EQ(codes[0].manufacturer, codes[1].manufacturer);
    }
    // The same URI listed twice meets itself alike.
    const auto twice = LV2ComponentCodes::assign({first, first});
    EXPECT_NE(twice[0].subType, twice[1].subType);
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
