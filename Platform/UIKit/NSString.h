#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CGGeometry.h"
#include "NSParagraphStyle.h"
#include "UIColor.h"
#include "UIFont.h"

// Text attributes of a drawing: unset ones take the platform's defaults (Helvetica 12, black, natural alignment
// with word wrapping).
struct NSStringAttributes {
    std::optional<UIFont> font = std::nullopt;
    std::optional<UIColor> foregroundColor = std::nullopt;
    std::optional<NSParagraphStyle> paragraphStyle = std::nullopt;
};

enum class NSStringDrawingOptions : unsigned { none = 0, usesLineFragmentOrigin = 1, usesFontLeading = 2 };

// A UTF-8 string with the platform's text measuring and drawing, set with Pango.
class NSString {
public:
    NSString(std::string text) : text_(std::move(text)) {}
    NSString(const char* text) : text_(text) {}
    const std::string& string() const { return text_; }

    // With usesLineFragmentOrigin, the block word-wrapped at size.width: origin (0, 0), width of the longest
    // line, height of all lines. Without it, a single line whose origin is the baseline (y = -ascent).
    CGRect boundingRect(CGSize size, NSStringDrawingOptions options, const NSStringAttributes& attributes) const;
    CGSize size(const NSStringAttributes& attributes) const;

    // Draws the text wrapped to the rectangle's width, lines from its top, aligned per the paragraph style. Lines
    // below the rectangle are drawn too: callers that need it clip.
    void draw(const CGRect& rect, const NSStringAttributes& attributes) const;
    void draw(CGPoint point, const NSStringAttributes& attributes) const;

    // Where editing marks go in the text as draw(rect) lays it out in a rectangle `width` wide, in that
    // rectangle's coordinates: the caret before the byte `offset` (a line high, no width), and the rectangles,
    // one a line, that cover the bytes from `from` to `to`.
    CGRect caretRect(std::size_t offset, CGFloat width, const NSStringAttributes& attributes) const;
    std::vector<CGRect> rangeRects(std::size_t from, std::size_t to, CGFloat width,
                                   const NSStringAttributes& attributes) const;
    // The caret's place (a byte offset between whole characters) nearest to `point`, in the same layout: a point
    // above or below the text takes its first or last line, one beside a line its start or end.
    std::size_t caretOffset(CGPoint point, CGFloat width, const NSStringAttributes& attributes) const;
    // The lines of that layout, top first: the bytes each shows (a line break that ends one is not among them,
    // the space a long line wraps at is) and its place.
    struct Line {
        std::size_t start, end;
        CGFloat top, height;
    };
    std::vector<Line> lines(CGFloat width, const NSStringAttributes& attributes) const;

private:
    std::string text_;
};
