/*
 * Measures and draws text by building a new Pango layout for each call. Measuring and drawing
 * share makeLayout, so carets, range rectangles and line places agree with the drawn text as long
 * as the attributes and width are the same. Measuring uses a small cairo context of its own, while
 * drawing uses the current graphics context. Pango counts in units of 1/PANGO_SCALE, so lengths
 * are multiplied on the way in and divided on the way out. Text offsets are in bytes.
 */
#include "NSString.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "UIGraphics.h"

namespace {
UIFont defaultFont() { return *UIFont::make("Helvetica", 12); }

// Unhinted metrics and unrounded glyph positions, so text measures the same at every scale.
PangoLayout* makeLayout(cairo_t* cr, const std::string& text, const NSStringAttributes& a, CGFloat width) {
    // The caller owns the returned layout and must release it with g_object_unref.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* pc = pango_layout_get_context(layout);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(pc, options);
    // Pango has taken its own copy of the options by now.
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(pc, FALSE);
    // The layout was made before the context's options changed, and has to be told to drop what it
    // derived from the old ones.
    pango_layout_context_changed(layout);

    const UIFont font = a.font.value_or(defaultFont());
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.pangoFamily().c_str());
    pango_font_description_set_weight(desc, PangoWeight(font.pangoWeight()));
    pango_font_description_set_stretch(desc, font.condensed() ? PANGO_STRETCH_CONDENSED : PANGO_STRETCH_NORMAL);
    pango_font_description_set_style(desc, font.italic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // An absolute size is in the units of the drawing, not scaled by a screen resolution: 12
    // points stay 12 units high, where an ordinary size at 96 dpi would become 16.
    pango_font_description_set_absolute_size(desc, font.pointSize() * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);

    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    const NSParagraphStyle style = a.paragraphStyle.value_or(NSParagraphStyle{});
    const auto mode = style.lineBreakMode;
    // A width of zero or less sets no limit: neither this branch nor the next runs, and lines
    // break only at the text's own line breaks.
    if (width > 0 && (mode == NSLineBreakMode::byWordWrapping || mode == NSLineBreakMode::byCharWrapping)) {
        pango_layout_set_width(layout, int(width * PANGO_SCALE));
        // Word wrapping still breaks inside a word that is wider than a whole line, so that it
        // does not run past the width.
        pango_layout_set_wrap(layout, mode == NSLineBreakMode::byCharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    } else if (width > 0) {
        // Line breaks within the text no longer start a new line in this mode.
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_ellipsize(layout, mode == NSLineBreakMode::byTruncatingTail ? PANGO_ELLIPSIZE_END
                                                                                      : PANGO_ELLIPSIZE_NONE);
        // Pango wraps whatever it is given a width for and does not ellipsize: a clipped line wider than the width
        // is given none, and stays one line.
        int natural = 0;
        // Measured while the layout has no width yet, so this is the full length of the line. For
        // a width of 100 the limit is 102400 units: a clipped line of 90000 gets the width and can
        // be centred in it, one of 110000 gets none and starts at the left.
        pango_layout_get_size(layout, &natural, nullptr);
        if (mode == NSLineBreakMode::byTruncatingTail || natural <= int(width * PANGO_SCALE))
            pango_layout_set_width(layout, int(width * PANGO_SCALE));
    }
    switch (style.alignment) {
        case NSTextAlignment::center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
        case NSTextAlignment::right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
        // Justifying stretches the wrapped lines; the fall through to left places the lines that
        // are not stretched, such as the last of a paragraph.
        case NSTextAlignment::justified: pango_layout_set_justify(layout, TRUE); [[fallthrough]];
        default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    }
    return layout;
}

// A context only for measuring; nothing is drawn with it.
cairo_t* measuringCairo() {
    // One context per thread, made on first use and released when the thread ends, so two threads
    // never measure with the same one.
    thread_local struct Holder {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cairo_t* cr = cairo_create(s);
        ~Holder() {
            cairo_destroy(cr);
            cairo_surface_destroy(s);
        }
    } holder;
    return holder.cr;
}
}  // namespace

CGRect NSString::boundingRect(CGSize size, NSStringDrawingOptions options, const NSStringAttributes& attributes) const {
    const bool fragments = (unsigned(options) & unsigned(NSStringDrawingOptions::usesLineFragmentOrigin)) != 0;
    // Without line fragments size.width is ignored: -1 leaves the layout unlimited, and the single
    // paragraph mode below keeps it to one line.
    PangoLayout* layout = makeLayout(measuringCairo(), text_, attributes, fragments ? size.width : -1);
    if (!fragments) pango_layout_set_single_paragraph_mode(layout, TRUE);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    const CGFloat w = CGFloat(logical.width) / PANGO_SCALE, h = CGFloat(logical.height) / PANGO_SCALE;
    const CGFloat baseline = CGFloat(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    g_object_unref(layout);
    // A single line is placed around its baseline: with a baseline 9 below the top and a height of
    // 12, the box runs from y = -9 to y = 3.
    return fragments ? CGRect(0, 0, w, h) : CGRect(0, -baseline, w, h);
}

CGSize NSString::size(const NSStringAttributes& attributes) const {
    // The zero width means no wrapping, but line breaks in the text still count, so two short
    // lines give twice the height of one.
    return boundingRect({0, 0}, NSStringDrawingOptions::usesLineFragmentOrigin, attributes).size;
}

void NSString::draw(const CGRect& rect, const NSStringAttributes& attributes) const {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    // A negative width would reach makeLayout as "no limit" and lose the wrapping, so the
    // rectangle is turned to positive sizes first.
    const CGRect r = rect.standardized();
    const CGColor color = attributes.foregroundColor.value_or(UIColor::black()).cgColor();
    // The lambda refers to locals of this method, so it must have run before draw returns.
    ctx->drawElement([&](cairo_t* cr) {
        PangoLayout* layout = makeLayout(cr, text_, attributes, r.width());
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
        cairo_move_to(cr, r.minX(), r.minY());
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    });
}

void NSString::draw(CGPoint point, const NSStringAttributes& attributes) const {
    // With no width there is no wrapping. The point is the top left corner of the text, not its
    // baseline.
    draw(CGRect(point, CGSize{0, 0}), attributes);
}

CGRect NSString::caretRect(std::size_t offset, CGFloat width, const NSStringAttributes& attributes) const {
    PangoLayout* layout = makeLayout(measuringCairo(), text_, attributes, width);
    PangoRectangle strong;
    // An offset past the end puts the caret at the end. The strong position is where text of the
    // line's main direction would be inserted.
    pango_layout_get_cursor_pos(layout, int(std::min(offset, text_.size())), &strong, nullptr);
    g_object_unref(layout);
    return {CGFloat(strong.x) / PANGO_SCALE, CGFloat(strong.y) / PANGO_SCALE, 0, CGFloat(strong.height) / PANGO_SCALE};
}

std::vector<CGRect> NSString::rangeRects(std::size_t from, std::size_t to, CGFloat width,
                                         const NSStringAttributes& attributes) const {
    std::vector<CGRect> rects;
    if (from >= to) return rects;
    PangoLayout* layout = makeLayout(measuringCairo(), text_, attributes, width);
    PangoLayoutIter* line = pango_layout_get_iter(layout);
    // A continue in this loop still evaluates its condition, and so moves on to the next line.
    do {
        PangoLayoutLine* current = pango_layout_iter_get_line_readonly(line);
        const auto start = std::size_t(current->start_index), end = start + std::size_t(current->length);
        // A range that ends where a line starts does not reach into it.
        if (to <= start || from > end || (from == end && current->length > 0)) continue;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(line, nullptr, &logical);
        int* ranges = nullptr;
        int count = 0;
        // The range is cut to the line because Pango stretches one that reaches beyond the line to
        // the edge of the layout. Text of mixed direction can give several pieces for one line.
        pango_layout_line_get_x_ranges(current, int(std::max(from, start)), int(std::min(to, end)), &ranges, &count);
        for (int i = 0; i < count; ++i)
            rects.emplace_back(CGFloat(ranges[2 * i]) / PANGO_SCALE, CGFloat(logical.y) / PANGO_SCALE,
                               CGFloat(ranges[2 * i + 1] - ranges[2 * i]) / PANGO_SCALE,
                               CGFloat(logical.height) / PANGO_SCALE);
        // Pango allocates the array of left and right pairs anew for each line, and leaves freeing
        // it to the caller.
        g_free(ranges);
    } while (pango_layout_iter_next_line(line));
    pango_layout_iter_free(line);
    g_object_unref(layout);
    return rects;
}

std::size_t NSString::caretOffset(CGPoint point, CGFloat width, const NSStringAttributes& attributes) const {
    PangoLayout* layout = makeLayout(measuringCairo(), text_, attributes, width);
    int index = 0, trailing = 0;
    // The index is the first byte of the character hit, and trailing counts the characters to step
    // over from there. For a two-byte "é" at index 0, a point in its right half gives trailing 1
    // and the offset 2.
    pango_layout_xy_to_index(layout, int(point.x * PANGO_SCALE), int(point.y * PANGO_SCALE), &index, &trailing);
    // Past the middle of a character: after it, also when the character is several bytes long.
    const char* text = pango_layout_get_text(layout);
    const char* at = text + index;
    // The check for the terminating zero keeps the step from leaving the text.
    for (; trailing > 0 && *at; --trailing) at = g_utf8_next_char(at);
    g_object_unref(layout);
    return std::min(std::size_t(at - text), text_.size());
}

std::vector<NSString::Line> NSString::lines(CGFloat width, const NSStringAttributes& attributes) const {
    std::vector<Line> found;
    PangoLayout* layout = makeLayout(measuringCairo(), text_, attributes, width);
    PangoLayoutIter* line = pango_layout_get_iter(layout);
    do {
        const PangoLayoutLine* current = pango_layout_iter_get_line_readonly(line);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(line, nullptr, &logical);
        const auto start = std::size_t(current->start_index);
        // Start and end are bytes of the whole text, not of the line, so they can be passed on to
        // caretRect and rangeRects.
        found.push_back({start, start + std::size_t(current->length), CGFloat(logical.y) / PANGO_SCALE,
                         CGFloat(logical.height) / PANGO_SCALE});
    } while (pango_layout_iter_next_line(line));
    pango_layout_iter_free(line);
    g_object_unref(layout);
    return found;
}

// Fontconfig keeps its font cache for the life of the process behind encoded pointers, which the leak checker of
// sanitizer builds reports as lost. Whatever sets text links this file, so the suppression comes along with it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
