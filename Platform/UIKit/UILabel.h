#pragma once

#include <optional>
#include <string>

#include "NSParagraphStyle.h"
#include "NSString.h"
#include "UIFont.h"
#include "UIView.h"

// A line (or lines) of text, centred vertically in the bounds. One line wider than the bounds ends with "…" (or is
// clipped, by its line break mode); several lines wrap at the width. Takes no touches unless interaction is
// switched on (a label with a tap gesture needs it).
class UILabel : public UIView {
public:
    explicit UILabel(const CGRect& frame = CGRect::zero());

    const std::string& text() const { return text_; }
    void setText(std::string text);
    UIColor textColor() const { return textColor_; }
    void setTextColor(UIColor c);
    UIFont font() const { return font_; }
    void setFont(UIFont f);
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment a);
    // 0: as many lines as fit; 1: a single line.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int n) { lines_ = n < 0 ? 0 : n; setNeedsDisplay(); }
    // How a single line wider than the bounds ends: truncated with "…" (the default) or clipped.
    NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(NSLineBreakMode mode) { lineBreakMode_ = mode; setNeedsDisplay(); }
    // Where the text is drawn in `bounds` with that many lines (0: as many as it takes): its width and height as
    // laid out, left-aligned at the bounds' origin, as draw() lays it out.
    CGRect textRect(const CGRect& bounds, int numberOfLines) const;

    void draw(const CGRect& rect) override;
    CGSize intrinsicContentSize() const override;

private:
    std::string text_;
    UIColor textColor_;
    UIFont font_;
    NSTextAlignment alignment_ = NSTextAlignment::natural;
    int lines_ = 1;
    NSLineBreakMode lineBreakMode_ = NSLineBreakMode::byTruncatingTail;

    NSStringAttributes attributes(int numberOfLines) const;
};
