#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "NSString.h"
#include "RenderProbe.h"
#include "UIBezierPath.h"
#include "UIColor.h"
#include "UIFont.h"

namespace {
// The face fontconfig actually gives for a font, so a missing package shows as a plain failure.
std::string resolvedFamily(const UIFont& font) {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.pangoFamily().c_str());
    pango_font_description_set_stretch(desc, font.condensed() ? PANGO_STRETCH_CONDENSED : PANGO_STRETCH_NORMAL);
    pango_font_description_set_absolute_size(desc, font.pointSize() * PANGO_SCALE);
    PangoFont* loaded = pango_font_map_load_font(map, context, desc);
    PangoFontDescription* got = pango_font_describe(loaded);
    std::string family = pango_font_description_get_family(got);
    pango_font_description_free(got);
    g_object_unref(loaded);
    pango_font_description_free(desc);
    g_object_unref(context);
    return family;
}

constexpr CGFloat unlimited = std::numeric_limits<CGFloat>::max();
}  // namespace

TEST(UIFont, PlatformNamesMapToPinnedDebianFaces) {
    struct Case {
        const char* name;
        const char* family;
        bool condensed;
    };
    const Case cases[] = {
        {"AvenirNextCondensed-Regular", "Liberation Sans Narrow", true},
        {"Avenir Next Condensed", "Liberation Sans Narrow", true},
        {"AvenirNext-Regular", "Liberation Sans", false},
        {"Helvetica", "Liberation Sans", false},
    };
    for (const Case& c : cases) {
        auto font = UIFont::make(c.name, 14);
        ASSERT_TRUE(font) << c.name;
        EXPECT_EQ(font->fontName(), c.name);
        EXPECT_EQ(font->pointSize(), 14);
        EXPECT_EQ(font->condensed(), c.condensed) << c.name;
        EXPECT_EQ(resolvedFamily(*font), c.family) << c.name;
    }
    EXPECT_FALSE(UIFont::make("NoSuchFont-Regular", 12));
    EXPECT_FALSE(UIFont::make("AvenirNext-Wobbly", 12));
    EXPECT_FALSE(UIFont::make("AvenirNextX", 12));
    EXPECT_EQ(UIFont::systemFontSize, 14);
    EXPECT_EQ(resolvedFamily(UIFont::boldSystemFont(24)), "Liberation Sans");
}

// The width a text should set at, in ems, from published advance widths (thousandths of an em) of the classic
// grotesque: the named geometric face sets these texts within a few per cent of it, and its condensed cut at
// about 0.84 of it. The named faces themselves are not here to measure; these are estimates from their
// published proportions, not their files.
double referenceEms(const std::string& text) {
    static const std::map<char, int> advance{
        {' ', 278}, {'0', 556}, {'1', 556}, {'2', 556}, {'3', 556}, {'6', 556}, {'a', 556}, {'b', 556},
        {'c', 500}, {'e', 556}, {'g', 556}, {'h', 556}, {'i', 222}, {'k', 500}, {'m', 833}, {'p', 556},
        {'r', 333}, {'t', 278}, {'v', 500}, {'y', 500}, {'A', 667}, {'C', 722}, {'D', 722}, {'I', 278},
        {'K', 667}, {'L', 556}, {'M', 833}, {'O', 778}, {'s', 500}, {'l', 222}};
    double units = 0;
    for (char c : text) units += advance.at(c);
    return units / 1000;
}

TEST(NSString, NamedFacesSetTheKitsAndScreensTextsAtTheNamedFacesWidths) {
    // The texts the drawing kits and the keyboard settings show, in the faces they name at their sizes.
    struct Case {
        const char* font;
        CGFloat size;
        double widthShare;  // of the reference widths
    };
    const Case faces[] = {{"AvenirNext-Regular", 14, 1.0},
                          {"AvenirNextCondensed-Regular", 14, 0.84},
                          {"AvenirNextCondensed-Regular", 15, 0.84},
                          {"Avenir Next Condensed", 16, 0.84}};
    const char* texts[] = {"16", "120 bpm", "MIDI", "Octave", "Light", "Dark", "C Keys", "All Keys"};
    for (const Case& face : faces)
        for (const char* text : texts) {
            const CGFloat measured = NSString(text).size({.font = UIFont::make(face.font, face.size)}).width;
            const double expected = referenceEms(text) * face.widthShare * face.size;
            EXPECT_NEAR(measured / expected, 1.0, 0.05) << face.font << " " << face.size << ": \"" << text << "\"";
        }
}

TEST(NSString, MeasuredHeightOfAWordWrappedBlockIsWholeLines) {
    const NSStringAttributes attrs{UIFont::make("AvenirNext-Regular", 12), std::nullopt, NSParagraphStyle{NSTextAlignment::center}};
    const NSString text("the quick brown fox jumps over the lazy dog again and again");
    const CGFloat line =
        NSString("word").boundingRect({unlimited, unlimited}, NSStringDrawingOptions::usesLineFragmentOrigin, attrs).size.height;
    EXPECT_GT(line, 12);
    EXPECT_LT(line, 20);

    const CGRect oneLine = text.boundingRect({10000, unlimited}, NSStringDrawingOptions::usesLineFragmentOrigin, attrs);
    EXPECT_NEAR(oneLine.size.height, line, 0.01);
    const CGRect wrapped = text.boundingRect({100, unlimited}, NSStringDrawingOptions::usesLineFragmentOrigin, attrs);
    const double lines = wrapped.size.height / line;
    EXPECT_GE(lines, 3.0);
    EXPECT_NEAR(lines, std::round(lines), 0.01);
    EXPECT_LE(wrapped.size.width, 100);
    EXPECT_EQ(wrapped.origin, CGPoint{});

    // Without line-fragment origin, one line whose origin is the baseline.
    const CGRect single = text.boundingRect({100, unlimited}, NSStringDrawingOptions::none, attrs);
    EXPECT_NEAR(single.size.height, line, 0.01);
    EXPECT_LT(single.origin.y, 0);
}

// A single line clipped or truncated stays one line at a width narrower than the text: clipped, it keeps its
// whole width for the caller to clip; truncated, it ends with "…" within the width.
TEST(NSString, ClippedAndTruncatedTextStaysOneLine) {
    const NSString text("the quick brown fox jumps over the lazy dog again and again");
    for (const auto mode : {NSLineBreakMode::byClipping, NSLineBreakMode::byTruncatingTail}) {
        const bool truncating = mode == NSLineBreakMode::byTruncatingTail;
        SCOPED_TRACE(truncating ? "truncated" : "clipped");
        const NSStringAttributes attrs{UIFont::make("AvenirNext-Regular", 12), std::nullopt,
                                       NSParagraphStyle{NSTextAlignment::center, mode}};
        const auto measured = [&](CGFloat width) {
            return text.boundingRect({width, unlimited}, NSStringDrawingOptions::usesLineFragmentOrigin, attrs).size;
        };
        const CGSize whole = measured(10000), narrow = measured(100);
        EXPECT_NEAR(narrow.height, whole.height, 0.01);
        if (truncating) EXPECT_LE(narrow.width, 100);
        else EXPECT_NEAR(narrow.width, whole.width, 0.01);
    }
}

TEST(NSString, CentredTextSitsInTheMiddleOfItsRectangle) {
    // The drawing kits' procedure: measure the block, then draw it in the vertically centred strip.
    const CGRect r(0, 0, 200, 80);
    const NSStringAttributes attrs{UIFont::make("AvenirNextCondensed-Regular", 20), UIColor::black(),
                                   NSParagraphStyle{NSTextAlignment::center}};
    const NSString text("HHHH");
    const CGFloat h = text.boundingRect({r.width(), unlimited}, NSStringDrawingOptions::usesLineFragmentOrigin, attrs).size.height;
    auto image = RenderProbe::render(r.size, 1, [&](CGContext& c) {
        c.saveGState();
        c.clip(r);
        text.draw(CGRect(r.minX(), r.minY() + (r.height() - h) / 2, r.width(), h), attrs);
        c.restoreGState();
    });
    int top = 1000, bottom = -1, left = 1000, right = -1;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x)
            if (RenderProbe::pixel(*image, x, y).alpha > 0.5) {
                top = std::min(top, y); bottom = std::max(bottom, y);
                left = std::min(left, x); right = std::max(right, x);
            }
    ASSERT_GE(bottom, 0) << "no text drawn";
    EXPECT_GE(top, (80 - h) / 2);             // the ink lies in the strip
    EXPECT_LE(bottom, (80 + h) / 2);
    EXPECT_NEAR((left + right) / 2.0, 100, 2);  // centred across
    EXPECT_NEAR((top + bottom) / 2.0, 40, 6);   // and roughly down (capitals sit above the descent)
}

// An emoji in the system's texts ("Okay! 👍🏼" with its skin tone) is drawn by a colour emoji font: it shows colours
// where a black-and-white symbol font draws a hatched swatch for the skin tone.
TEST(NSString, EmojiAreDrawnInColour) {
    const NSStringAttributes attrs{UIFont::systemFont(17), UIColor::black(), std::nullopt};
    auto image = RenderProbe::render({160, 40}, 1, [&](CGContext&) {
        UIColor::white().setFill();
        UIBezierPath::rect({0, 0, 160, 40}).fill();
        NSString("Okay! \U0001F44D\U0001F3FC").draw(CGPoint{4, 8}, attrs);
    });
    int coloured = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 160; ++x) {
            const CGColor p = RenderProbe::pixel(*image, x, y);
            const double most = std::max({p.red, p.green, p.blue}), least = std::min({p.red, p.green, p.blue});
            if (most - least > 0.25) ++coloured;
        }
    EXPECT_GT(coloured, 40) << "no colour emoji font: install fonts-noto-color-emoji (scripts/install-deps.sh)";
}
