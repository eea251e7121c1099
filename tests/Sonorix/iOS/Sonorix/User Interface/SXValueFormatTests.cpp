#include <gtest/gtest.h>

#include <string>

#include "SXValueFormat.h"

using namespace SonorixUI;

// Formats come from storyboards too: one that would read anything but one double shows the shortest form.
TEST(SXValueFormat, SetsOneDoubleAndRefusesEveryOtherFormat) {
    struct Case {
        const char* format;
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {"%0.3f", 0.5, "0.500"},
        {"%.3f", 1, "1.000"},
        {"%+08.2e", -1234.5, "-1.23e+03"},
        {"%.1f dB", -0.25, "-0.2 dB"},
        {"%g%%", 50, "50%"},
        {"", 3, ""},
        {"%s", 1.5, "1.5"},
        {"%d", 2, "2.0"},
        {"%n", 2, "2.0"},
        {"%f %f", 1, "1.0"},
        {"%*f", 1, "1.0"},
        {"%500f", 1, "1.0"},
        {"%.100f", 1, "1.0"},
        {"%Lf", 1, "1.0"},
        {"%", 1, "1.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatValue(c.format, c.value), c.expected) << c.format;
}
