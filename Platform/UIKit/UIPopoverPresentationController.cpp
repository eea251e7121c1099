/*
 * Shows a controller's view as a pop-over: makeOverlay builds a full-window layer holding a chrome
 * view that holds the content, and layout sizes and places them. layout runs from the overlay's
 * layoutSubviews through onLayout, and can also be called directly. It works out the size and
 * source rectangle, leaves the geometry to place, and hands the result to the chrome, which draws
 * body and arrow. The three views are held weakly here, so the caller of makeOverlay must keep the
 * overlay alive.
 */
#include "UIPopoverPresentationController.h"

#include <algorithm>

#include "UIBezierPath.h"
#include "UIViewController.h"

namespace {

const UIColor popoverDefaultBackground = UIColor::white(0.17, 1);

// The full-window layer under a pop-over: clear, and a touch on it dismisses the pop-over.
class PopoverOverlay : public UIView {
public:
    PopoverOverlay(const CGRect& frame, std::weak_ptr<UIViewController> presented)
        : UIView(frame), presented_(std::move(presented)) {
        setAutoresizingMask(UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight);
    }
    void touchesBegan(const UITouchSet&, UIEvent*) override {
        // The controller is held weakly; once it is gone the touch is still swallowed but
        // dismisses nothing.
        if (auto p = presented_.lock()) p->dismiss(true);
    }
    // The base versions would pass the rest of the touch to the next responder, although its start
    // was already consumed here.
    void touchesMoved(const UITouchSet&, UIEvent*) override {}
    void touchesEnded(const UITouchSet&, UIEvent*) override {}
    void touchesCancelled(const UITouchSet&, UIEvent*) override {}
    void layoutSubviews() override {
        if (onLayout) onLayout();
    }
    std::function<void()> onLayout;

private:
    std::weak_ptr<UIViewController> presented_;
};

// The pop-over's body and arrow, in its background colour; swallows touches that miss the content.
class PopoverChrome : public UIView {
public:
    using UIView::UIView;
    // Works in the chrome's own coordinates, which layout sets before it asks for a redraw. The
    // arrow is a triangle with a base 26 points wide (twice arrowLength) and its point at tip.
    void draw(const CGRect&) override {
        const CGRect body = content;
        UIBezierPath path = UIBezierPath::roundedRect(body, 8);
        fill.setFill();
        path.fill();
        const CGFloat a = UIPopoverPresentationController::arrowLength;
        UIBezierPath arrowPath;
        const CGPoint t = tip;
        switch (arrow) {
            case UIPopoverArrowDirection::up:
                // The base lies one point inside the body, so the two fills overlap and leave no
                // seam.
                arrowPath.move({t.x - a, body.minY() + 1}); arrowPath.addLine(t); arrowPath.addLine({t.x + a, body.minY() + 1});
                break;
            case UIPopoverArrowDirection::down:
                arrowPath.move({t.x - a, body.maxY() - 1}); arrowPath.addLine(t); arrowPath.addLine({t.x + a, body.maxY() - 1});
                break;
            case UIPopoverArrowDirection::left:
                arrowPath.move({body.minX() + 1, t.y - a}); arrowPath.addLine(t); arrowPath.addLine({body.minX() + 1, t.y + a});
                break;
            case UIPopoverArrowDirection::right:
                arrowPath.move({body.maxX() - 1, t.y - a}); arrowPath.addLine(t); arrowPath.addLine({body.maxX() - 1, t.y + a});
                break;
            // With the arrow unknown, only the body filled above is drawn.
            default: return;
        }
        arrowPath.close();
        arrowPath.fill();
    }
    void touchesBegan(const UITouchSet&, UIEvent*) override {}
    void touchesMoved(const UITouchSet&, UIEvent*) override {}
    void touchesEnded(const UITouchSet&, UIEvent*) override {}
    void touchesCancelled(const UITouchSet&, UIEvent*) override {}

    UIColor fill = popoverDefaultBackground;
    CGRect content;
    CGPoint tip;
    UIPopoverArrowDirection arrow = UIPopoverArrowDirection::unknown;
};

// As a permitted set, unknown has every bit on and so allows each direction; an empty set allows
// none.
bool allows(UIPopoverArrowDirection set, UIPopoverArrowDirection d) { return (unsigned(set) & unsigned(d)) != 0; }

}  // namespace

// Example: a 320 x 480 pop-over for a source at (500, 700) sized 40 x 20 in a 1024 x 768 window.
// The area runs to y = 758, so below has 758 - 720 - 13 = 25 points and above has 700 - 10 - 13 =
// 677. Up does not fit and down does: the content lands at (360, 207) and the tip at (520, 700).
UIPopoverPresentationController::Placement UIPopoverPresentationController::place(CGSize size, const CGRect& source,
                                                                                  const CGRect& window,
                                                                                  UIPopoverArrowDirection permitted) {
    const CGRect area = window.insetBy(margin, margin);
    const CGFloat w = std::min(size.width, area.width()), h = std::min(size.height, area.height());
    const CGFloat below = area.maxY() - source.maxY() - arrowLength, above = source.minY() - area.minY() - arrowLength;
    const CGFloat right = area.maxX() - source.maxX() - arrowLength, left = source.minX() - area.minX() - arrowLength;
    // The upper bound is raised to at least the lower one because std::clamp is undefined when
    // they cross.
    auto clampX = [&](CGFloat x, CGFloat width) { return std::clamp(x, area.minX(), std::max(area.minX(), area.maxX() - width)); };
    auto clampY = [&](CGFloat y, CGFloat height) { return std::clamp(y, area.minY(), std::max(area.minY(), area.maxY() - height)); };
    if (!allows(permitted, UIPopoverArrowDirection::any)) {
        // No direction permitted: centred on the source, without an arrow.
        const CGRect content{clampX(source.midX() - w / 2, w), clampY(source.midY() - h / 2, h), w, h};
        return {content, UIPopoverArrowDirection::unknown, CGPoint{content.midX(), content.midY()}};
    }

    struct Option { UIPopoverArrowDirection arrow; CGFloat room; CGFloat need; };
    const Option options[] = {{UIPopoverArrowDirection::up, below, h},
                              {UIPopoverArrowDirection::down, above, h},
                              {UIPopoverArrowDirection::left, right, w},
                              {UIPopoverArrowDirection::right, left, w}};
    const Option* chosen = nullptr;
    // The first permitted side with enough room wins, so the order of the table is the order of
    // preference.
    for (const auto& o : options)
        if (allows(permitted, o.arrow) && o.room >= o.need) { chosen = &o; break; }
    // Nothing fits, so take the permitted side with the most room; on a tie the earlier entry
    // stays. The check for an empty set above guarantees that one of the four is permitted, so
    // chosen is not null after this.
    if (!chosen)
        for (const auto& o : options)
            if (allows(permitted, o.arrow) && (!chosen || o.room > chosen->room)) chosen = &o;

    Placement p{{}, chosen->arrow, {}};
    switch (chosen->arrow) {
        case UIPopoverArrowDirection::up: {
            // Room is negative when the source reaches past the area, hence the floor of zero.
            const CGFloat hh = std::max(0.0, std::min(h, below));
            p.content = {clampX(source.midX() - w / 2, w), source.maxY() + arrowLength, w, hh};
            // The tip follows the source's middle but stays 26 points from the content's ends,
            // which keeps the 13-point half base clear of the rounded corners. With content from x
            // = 10 and a source centred at x = 20, the tip moves to 36.
            p.arrowTip = {std::clamp(source.midX(), p.content.minX() + 2 * arrowLength, p.content.maxX() - 2 * arrowLength), source.maxY()};
            break;
        }
        case UIPopoverArrowDirection::down: {
            const CGFloat hh = std::max(0.0, std::min(h, above));
            p.content = {clampX(source.midX() - w / 2, w), source.minY() - arrowLength - hh, w, hh};
            p.arrowTip = {std::clamp(source.midX(), p.content.minX() + 2 * arrowLength, p.content.maxX() - 2 * arrowLength), source.minY()};
            break;
        }
        case UIPopoverArrowDirection::left: {
            const CGFloat ww = std::max(0.0, std::min(w, right));
            p.content = {source.maxX() + arrowLength, clampY(source.midY() - h / 2, h), ww, h};
            p.arrowTip = {source.maxX(), std::clamp(source.midY(), p.content.minY() + 2 * arrowLength, p.content.maxY() - 2 * arrowLength)};
            break;
        }
        default: {
            const CGFloat ww = std::max(0.0, std::min(w, left));
            p.content = {source.minX() - arrowLength - ww, clampY(source.midY() - h / 2, h), ww, h};
            p.arrowTip = {source.minX(), std::clamp(source.midY(), p.content.minY() + 2 * arrowLength, p.content.maxY() - 2 * arrowLength)};
            break;
        }
    }
    return p;
}

std::shared_ptr<UIView> UIPopoverPresentationController::makeOverlay(const std::shared_ptr<UIView>& content) {
    // The overlay takes its own copy of presented_, so bindPresented has to come before this call
    // to affect touches.
    auto overlay = std::make_shared<PopoverOverlay>(CGRect::zero(), presented_);
    auto chrome = std::make_shared<PopoverChrome>(CGRect::zero());
    chrome->setOpaque(false);
    overlay->addSubview(chrome);
    chrome->addSubview(content);
    overlay_ = overlay;
    chrome_ = chrome;
    content_ = content;
    // A weak reference lets the overlay outlive this object without keeping it alive. It is empty
    // unless a shared_ptr owns this object, and layout would then not run from here.
    overlay->onLayout = [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->layout();
    };
    return overlay;
}

void UIPopoverPresentationController::layout() {
    auto overlay = overlay_.lock();
    // The cast holds because chrome_ is assigned only in makeOverlay, from a PopoverChrome.
    auto chrome = std::static_pointer_cast<PopoverChrome>(chrome_.lock());
    auto content = content_.lock();
    auto presented = presented_.lock();
    if (!overlay || !chrome || !content || !presented) return;
    if (auto window = overlay->superview()) overlay->setFrame(window->bounds());
    CGSize size = presented->preferredContentSize();
    // One missing dimension discards both: a preferred 200 x 0 becomes 320 x 480.
    if (size.width <= 0 || size.height <= 0) size = defaultContentSize;
    CGRect source = overlay->bounds();
    // Without a source view the anchor is a zero-sized rectangle in the middle of the overlay.
    source = {source.midX(), source.midY(), 0, 0};
    if (auto sv = sourceView()) {
        // Only an empty rectangle at the origin stands for the whole source view; an empty one
        // elsewhere is kept as a point to aim at.
        const CGRect local = sourceRect_.isEmpty() && sourceRect_.origin == CGPoint{} ? sv->bounds() : sourceRect_;
        source = sv->convert(local, overlay.get());
    }
    const Placement p = place(size, source, overlay->bounds(), permitted_);
    arrow_ = p.arrow;
    contentFrame_ = p.content;
    // The chrome covers content and arrow; the content sits inside it.
    const CGRect chromeFrame = p.content.unionWith(CGRect(p.arrowTip, CGSize{})).insetBy(-1, -1);
    chrome->setFrame(chromeFrame);
    chrome->fill = backgroundColor_.value_or(popoverDefaultBackground);
    // The placement is in overlay coordinates, while the chrome draws and lays out its child in
    // its own. With the chrome at (359, 206), content at (360, 207) becomes (1, 1).
    chrome->content = p.content.offsetBy(-chromeFrame.minX(), -chromeFrame.minY());
    chrome->tip = {p.arrowTip.x - chromeFrame.minX(), p.arrowTip.y - chromeFrame.minY()};
    chrome->arrow = p.arrow;
    chrome->setNeedsDisplay();
    content->setFrame(chrome->content);
}
