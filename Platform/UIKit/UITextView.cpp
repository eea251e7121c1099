/*
 * Edits and scrolls wrapped text held in an EditableText. Layout isn't cached: measuring, hit
 * testing, caret movement and drawing each lay the text out again from the same attributes and
 * wrap width. Text positions start inside the margins and take no account of scrolling, so touches
 * and drawing convert by margin and offset_. Edits pass through edited(), which brings the caret
 * into view before the delegate hears of them. lineMoveX_ lives only through a run of Up and Down
 * moves; other moves, edits and taps clear it.
 */
#include "UITextView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "CGContext.h"
#include "NSString.h"
#include "UIDarkStyle.h"
#include "UIGraphics.h"
#include "UIBezierPath.h"
#include "UITouch.h"

UITextView::UITextView(const CGRect& frame) : UIView(frame), font_(UIDarkStyle::font(15)), textColor_(UIDarkStyle::text) {
    setBackgroundColor(UIDarkStyle::surface);
}

void UITextView::setEditable(bool e) {
    editable_ = e;
    // A view that can no longer be edited must not keep the keyboard focus.
    if (!e && isFirstResponder()) resignFirstResponder();
}

void UITextView::setText(std::string text) {
    editing_.setText(std::move(text));
    offset_ = 0;
    setNeedsDisplay();
}

// The margins come off both sides, so 200 points leave 188. The floor of 1 keeps the layout width
// positive in a very narrow view.
CGFloat UITextView::textWidth() const { return std::max<CGFloat>(bounds().width() - 2 * margin, 1); }

CGSize UITextView::contentSize() const {
    const CGFloat width = textWidth();
    const CGFloat height = NSString(text()).boundingRect({width, std::numeric_limits<CGFloat>::max()},
                                                         NSStringDrawingOptions::usesLineFragmentOrigin,
                                                         textAttributes()).height();
    // The width is the view's own, since text wraps and scrolls only up and down. A text height of
    // 100.2 gives 101 + 12 = 113.
    return {bounds().width(), std::ceil(height) + 2 * margin};
}

CGFloat UITextView::maximumOffset() const { return std::max<CGFloat>(contentSize().height - bounds().height(), 0); }

void UITextView::scrollTo(CGFloat offset) {
    // Clamping comes before the comparison, so pushing on past either end causes no redraw.
    offset = std::clamp<CGFloat>(offset, 0, maximumOffset());
    if (offset == offset_) return;
    offset_ = offset;
    setNeedsDisplay();
}

NSStringAttributes UITextView::textAttributes() const { return {font_, textColor_, std::nullopt}; }

void UITextView::scrollToCaret() {
    // The caret's rectangle is relative to the text, which is drawn one margin lower. Using its
    // top unchanged therefore keeps the upper margin in view, and adding two margins to its bottom
    // keeps the lower one. A caret from 90 to 108 gives a bottom of 120, so an 80-point view
    // scrolls to 40.
    const CGRect caret = NSString(text()).caretRect(editing_.caretOffset(), textWidth(), textAttributes());
    // In the content's coordinates, with the margins around the text.
    const CGFloat top = std::floor(caret.minY()), bottom = std::ceil(caret.maxY()) + 2 * margin;
    if (bottom > offset_ + bounds().height()) scrollTo(bottom - bounds().height());
    else if (top < offset_) scrollTo(top);
}

void UITextView::edited() {
    // The edit moved the caret, so a column remembered from earlier Up or Down moves no longer
    // applies.
    lineMoveX_.reset();
    scrollToCaret();
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidChange(*this);
}

void UITextView::insertText(const std::string& text) {
    editing_.replaceSelection(text);
    edited();
}

void UITextView::paste(const std::string& text) { insertText(text); }

void UITextView::deleteBackward() {
    if (editing_.deleteBackward()) edited();
}

void UITextView::deleteForward() {
    if (editing_.deleteForward()) edited();
}

void UITextView::moveCaret(CaretMove move) {
    if (move == CaretMove::back || move == CaretMove::forward) {
        editing_.moveCaret(move);
        lineMoveX_.reset();
    } else {
        moveCaretOnLines(move);
    }
    scrollToCaret();
    setNeedsDisplay();
}

void UITextView::moveCaretOnLines(CaretMove move) {
    const NSString laidOut(text());
    const auto attributes = textAttributes();
    const auto lines = laidOut.lines(textWidth(), attributes);
    const std::size_t caret = editing_.caretOffset();
    // Finds the last line starting at or before the caret. With starts 0, 6 and 12, a caret at 6
    // is on the second line, so a wrap position belongs to the line below.
    std::size_t line = 0;
    while (line + 1 < lines.size() && lines[line + 1].start <= caret) ++line;
    // The last place on a line: before the line break, or before the space it wraps at (after it is the next
    // line's start).
    const auto lineEnd = [&](std::size_t i) {
        // A wrapped line ends exactly where the next begins, while a line break leaves a gap
        // between them. If "hello world" wraps after the space, the first line is 0 to 6 and its
        // last caret place is 5.
        const bool wraps = i + 1 < lines.size() && lines[i + 1].start == lines[i].end && lines[i].end > lines[i].start;
        if (!wraps) return lines[i].end;
        // Steps back one whole UTF-8 character. Bytes of the form 10xxxxxx continue a character,
        // so the loop walks back to its first byte: for a two-byte character at 4 and 5, end goes
        // from 5 to 4.
        std::size_t end = lines[i].end - 1;
        while (end > lines[i].start && (static_cast<unsigned char>(text()[end]) & 0xC0) == 0x80) --end;
        return end;
    };
    switch (move) {
        case CaretMove::toStart: editing_.placeCaret(lines[line].start); break;
        case CaretMove::toEnd: editing_.placeCaret(lineEnd(line)); break;
        case CaretMove::up:
        case CaretMove::down: {
            // Set only by the first move of a run, so passing through a short line doesn't lose
            // the original column. The return at the end of this case skips the reset below.
            if (!lineMoveX_) lineMoveX_ = laidOut.caretRect(caret, textWidth(), attributes).minX();
            // Beyond the first or the last line: the start or the end of the text.
            if (move == CaretMove::up && line == 0) editing_.placeCaret(0);
            else if (move == CaretMove::down && line + 1 == lines.size()) editing_.placeCaret(text().size());
            else {
                const std::size_t to = move == CaretMove::up ? line - 1 : line + 1;
                // Aims at the middle of the target line's height, to stay clear of its neighbours.
                // The clamp then keeps the caret on that line when the aim lies past its end,
                // where the found offset could be the next line's start.
                const CGPoint aim{*lineMoveX_, lines[to].top + lines[to].height / 2};
                editing_.placeCaret(std::clamp(laidOut.caretOffset(aim, textWidth(), attributes), lines[to].start,
                                               lineEnd(to)));
            }
            return;
        }
        default: break;
    }
    lineMoveX_.reset();
}

void UITextView::selectAll() {
    editing_.selectAll();
    setNeedsDisplay();
}

std::optional<std::string> UITextView::copySelection() { return editing_.copySelection(); }

std::optional<std::string> UITextView::cutSelection() {
    auto cut = editing_.cutSelection();
    if (cut) edited();
    return cut;
}

bool UITextView::scrollWheel(CGFloat deltaX, CGFloat deltaY) {
    // With nothing to scroll, the wheel is left to the base class. A text that can scroll uses up
    // the event even when it is already at its end.
    if (deltaY == 0 || maximumOffset() == 0) return UIView::scrollWheel(deltaX, deltaY);
    scrollTo(offset_ + deltaY);
    return true;
}

void UITextView::touchesBegan(const UITouchSet& touches, UIEvent*) {
    // One touch is followed at a time; others are ignored until it ends or is cancelled.
    if (touch_ || touches.empty()) return;
    touch_ = *touches.begin();
    touchStartY_ = touch_->location(this).y;
    offsetAtTouch_ = offset_;
    dragged_ = false;
}

void UITextView::touchesMoved(const UITouchSet& touches, UIEvent*) {
    if (!touch_ || !touches.contains(touch_)) return;
    const CGFloat moved = touch_->location(this).y - touchStartY_;
    // Movement under 6 points still counts as a tap. Once past that, the touch remains a drag even
    // if the finger comes back. Moving from y 50 to 40 with a starting offset of 20 scrolls to 30.
    if (!dragged_ && std::abs(moved) < dragThreshold) return;
    dragged_ = true;
    // The text follows the finger.
    scrollTo(offsetAtTouch_ - moved);
}

void UITextView::touchesEnded(const UITouchSet& touches, UIEvent*) {
    if (!touch_ || !touches.contains(touch_)) return;
    const CGPoint at = touch_->location(this);
    // Released before the early return below, so that the next touch can be followed in either
    // case.
    touch_.reset();
    // A drag only scrolls; a tap starts editing, the caret where it touched.
    if (dragged_ || !editable_ || !becomeFirstResponder()) return;
    // Turns the view's point into the text's: a touch at (26, 16) with the text scrolled by 40
    // becomes (20, 50). The caret is placed only now because gaining focus has just put it at the
    // end.
    const CGPoint inText{at.x - margin, at.y - margin + offset_};
    editing_.placeCaret(NSString(text()).caretOffset(inText, textWidth(), textAttributes()));
    lineMoveX_.reset();
    setNeedsDisplay();
}

void UITextView::touchesCancelled(const UITouchSet& touches, UIEvent*) {
    // The scrolling done so far stays, and no caret is placed.
    if (touch_ && touches.contains(touch_)) touch_.reset();
}

void UITextView::didBecomeFirstResponder() {
    editing_.placeCaretAtEnd();
    lineMoveX_.reset();
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
}

void UITextView::didResignFirstResponder() {
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
}

void UITextView::draw(const CGRect&) {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    const CGRect inner = bounds().insetBy(margin, margin);
    // Subtracting the offset moves the whole text up, and the clip hides what leaves the view.
    // inner.width() equals textWidth() in a view at least 13 points wide, so carets and selections
    // match the wrapping used elsewhere.
    const CGPoint origin{inner.minX(), inner.minY() - offset_};
    const NSString shown(text());
    const auto attributes = textAttributes();
    ctx->saveGState();
    ctx->clip(bounds());
    if (isFirstResponder()) {
        // Selection and caret exclude each other, and both are painted before the text, which
        // therefore lies over the highlight.
        if (const auto range = selectedRange()) {
            UIDarkStyle::tint.withAlphaComponent(0.45).setFill();
            for (const auto& r : shown.rangeRects(range->first, range->second, inner.width(), attributes))
                UIBezierPath::rect(r.offsetBy(origin.x, origin.y)).fill();
        } else {
            const CGRect caret = shown.caretRect(editing_.caretOffset(), inner.width(), attributes);
            UIDarkStyle::tint.setFill();
            UIBezierPath::rect({origin.x + caret.minX() + 1, origin.y + caret.minY(), 2, caret.height()}).fill();
        }
    }
    // The placeholder depends on the text alone, so it remains visible beside the caret until
    // something is typed.
    if (text().empty() && !placeholder_.empty())
        NSString(placeholder_).draw(CGRect(origin.x, origin.y, inner.width(), bounds().height()),
                                    {font_, UIDarkStyle::placeholder, std::nullopt});
    else
        shown.draw(CGRect(origin.x, origin.y, inner.width(), contentSize().height), attributes);
    ctx->restoreGState();
}
