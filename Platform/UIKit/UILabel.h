#pragma once

#include <optional>
#include <string>

#include "NSParagraphStyle.h"
#include "UIFont.h"
#include "UIView.h"

// A line (or lines) of text, centred vertically in the bounds. Takes no touches unless interaction is switched
// on (a label with a tap gesture needs it).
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

    void draw(const CGRect& rect) override;
    CGSize intrinsicContentSize() const override;

private:
    std::string text_;
    UIColor textColor_;
    UIFont font_;
    NSTextAlignment alignment_ = NSTextAlignment::natural;
    int lines_ = 1;
};
