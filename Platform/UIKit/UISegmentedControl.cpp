/*
 * Draws a row of equal-width titled segments and turns a touch into a selection. segmentAt and
 * draw both divide the bounds by the number of titles, so they must agree on the geometry. Changes
 * to titles, selection or attributes only request a redraw; valueChanged is sent from touchesBegan
 * alone.
 */
#include "UISegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "UIBezierPath.h"
#include "UIDarkStyle.h"
#include "UITouch.h"

UISegmentedControl::UISegmentedControl(std::vector<std::string> items) : UIControl(CGRect::zero()), titles_(std::move(items)) {
    // Three items give 210 x 32; an empty control still gets the width of one segment.
    setFrame({0, 0, 70.0 * std::max<size_t>(1, titles_.size()), 32});
    setBackgroundColor(UIDarkStyle::surface);
    layer().setCornerRadius(7);
    setClipsToBounds(true);
}

UISegmentedControl::UISegmentedControl(const CGRect& frame) : UISegmentedControl(std::vector<std::string>{}) { setFrame(frame); }

void UISegmentedControl::setSelectedSegmentIndex(int index) {
    selected_ = index >= 0 && index < numberOfSegments() ? index : noSegment;
    setNeedsDisplay();
}

std::optional<std::string> UISegmentedControl::titleForSegment(int index) const {
    if (index < 0 || index >= numberOfSegments()) return std::nullopt;
    return titles_[size_t(index)];
}

void UISegmentedControl::setTitle(const std::string& title, int index) {
    if (index < 0 || index >= numberOfSegments()) return;
    titles_[size_t(index)] = title;
    setNeedsDisplay();
}

void UISegmentedControl::insertSegment(const std::string& title, int index, bool) {
    // Out-of-range positions go to the nearest end: 9 among three segments appends.
    const int at = std::clamp(index, 0, numberOfSegments());
    titles_.insert(titles_.begin() + at, title);
    // Keeps the same title selected: with 1 selected, inserting at 1 makes it 2. noSegment is
    // negative, so it is left alone.
    if (selected_ >= at) ++selected_;
    setNeedsDisplay();
}

void UISegmentedControl::removeAllSegments() {
    titles_.clear();
    selected_ = noSegment;
    setNeedsDisplay();
}

void UISegmentedControl::setTitleTextAttributes(const NSStringAttributes& attributes, UIControlState) {
    attributes_ = attributes;
    setNeedsDisplay();
}

int UISegmentedControl::segmentAt(CGPoint p) const {
    const int n = numberOfSegments();
    const CGRect b = bounds();
    if (n == 0 || !b.contains(p)) return noSegment;
    // In a control 210 wide with three segments, x = 150 gives floor(2.14) = 2. The clamp keeps
    // rounding at the edges within the valid indices.
    return std::clamp(int(std::floor((p.x - b.minX()) / b.width() * n)), 0, n - 1);
}

void UISegmentedControl::draw(const CGRect&) {
    const int n = numberOfSegments();
    if (n == 0) return;
    const CGRect b = bounds();
    const CGFloat w = b.width() / n;
    for (int i = 0; i < n; ++i) {
        const CGRect seg{b.minX() + i * w, b.minY(), w, b.height()};
        if (i == selected_) {
            UIDarkStyle::raised.setFill();
            UIBezierPath::roundedRect(seg.insetBy(2, 2), 6).fill();
        } else if (i > 0 && i - 1 != selected_) {
            UIDarkStyle::separator.setFill();
            UIBezierPath::rect({seg.minX() - 0.5, seg.minY() + 6, 1, std::max(0.0, seg.height() - 12)}).fill();
        }
        // Defaults go into a copy, so attributes_ keeps only what the caller set. The paragraph
        // style is replaced regardless.
        NSStringAttributes a = attributes_;
        if (!a.font) a.font = UIDarkStyle::font(13);
        if (!a.foregroundColor) a.foregroundColor = isEnabled() ? UIDarkStyle::text : UIDarkStyle::secondaryText;
        a.paragraphStyle = NSParagraphStyle{NSTextAlignment::center, NSLineBreakMode::byClipping};
        const NSString title(titles_[size_t(i)]);
        // The measured height is needed to centre the title vertically.
        const CGFloat h = title.boundingRect({w, 10000}, NSStringDrawingOptions::usesLineFragmentOrigin, a).height();
        title.draw(CGRect(seg.minX(), seg.minY() + (seg.height() - h) / 2, w, h), a);
    }
}

void UISegmentedControl::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    UIControl::touchesBegan(touches, event);
    if (touches.empty() || !isEnabled()) return;
    const int index = segmentAt((*touches.begin())->location(this));
    if (index == noSegment || index == selected_) return;
    // The index changes before the action is sent, so handlers read the new selection.
    setSelectedSegmentIndex(index);
    sendActions(UIControlEvents::valueChanged, event);
}
