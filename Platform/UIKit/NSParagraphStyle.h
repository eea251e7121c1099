#pragma once

enum class NSTextAlignment { left, center, right, justified, natural };
// Wrapping breaks a text into lines of the width; clipping and truncating keep one line, a line wider than the
// width laid out whole from the left for the caller to clip, or ended with "…" where it reaches the width.
enum class NSLineBreakMode { byWordWrapping, byCharWrapping, byClipping, byTruncatingTail };

// How text is set in its rectangle: alignment of each line and how lines break.
struct NSParagraphStyle {
    NSTextAlignment alignment = NSTextAlignment::natural;
    NSLineBreakMode lineBreakMode = NSLineBreakMode::byWordWrapping;
};
using NSMutableParagraphStyle = NSParagraphStyle;
