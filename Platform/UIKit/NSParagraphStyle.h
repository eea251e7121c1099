#pragma once

enum class NSTextAlignment { left, center, right, justified, natural };
enum class NSLineBreakMode { byWordWrapping, byCharWrapping, byClipping };

// How text is set in its rectangle: alignment of each line and how lines break.
struct NSParagraphStyle {
    NSTextAlignment alignment = NSTextAlignment::natural;
    NSLineBreakMode lineBreakMode = NSLineBreakMode::byWordWrapping;
};
using NSMutableParagraphStyle = NSParagraphStyle;
