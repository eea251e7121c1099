#pragma once

#include <memory>
#include <optional>

#include "UIColor.h"
#include "UIView.h"

class UIViewController;

enum class UIPopoverArrowDirection : unsigned { up = 1, down = 2, left = 4, right = 8, any = 15, unknown = ~0u };
inline UIPopoverArrowDirection operator|(UIPopoverArrowDirection a, UIPopoverArrowDirection b) {
    return UIPopoverArrowDirection(unsigned(a) | unsigned(b));
}

// How a controller presented as a pop-over is shown: an overlay in the same window, the content sized by the
// controller's preferredContentSize, beside its source rectangle with an arrow pointing at it, on a background
// colour. A touch outside the pop-over dismisses it.
class UIPopoverPresentationController : public std::enable_shared_from_this<UIPopoverPresentationController> {
public:
    explicit UIPopoverPresentationController(std::weak_ptr<UIViewController> presented) : presented_(std::move(presented)) {}

    // Presentation binds the presented controller again: one that chose the pop-over style in its constructor
    // was not yet owned, so it could not be referred to then.
    void bindPresented(std::weak_ptr<UIViewController> presented) { presented_ = std::move(presented); }

    std::optional<UIColor> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<UIColor> c) { backgroundColor_ = c; }
    std::shared_ptr<UIView> sourceView() const { return sourceView_.lock(); }
    void setSourceView(const std::shared_ptr<UIView>& v) { sourceView_ = v; }
    // In the source view's coordinates; empty means the source view's bounds.
    CGRect sourceRect() const { return sourceRect_; }
    void setSourceRect(const CGRect& r) { sourceRect_ = r; }
    UIPopoverArrowDirection permittedArrowDirections() const { return permitted_; }
    void setPermittedArrowDirections(UIPopoverArrowDirection d) { permitted_ = d; }
    // The side the arrow is on once presented (up: the pop-over hangs below its source).
    UIPopoverArrowDirection arrowDirection() const { return arrow_; }
    // The content's frame in the window while presented.
    CGRect frameOfPresentedView() const { return contentFrame_; }

    static constexpr CGFloat arrowLength = 13;
    static constexpr CGFloat margin = 10;
    static constexpr CGSize defaultContentSize{320, 480};

    struct Placement {
        CGRect content;
        UIPopoverArrowDirection arrow;
        CGPoint arrowTip;
    };
    // Where content of `size` goes for a source rectangle in a window: below it when the arrow may point up and
    // there is room, else above, right, left, in that order; without room anywhere, the side with the most, the
    // content shrunk to fit. Always inside the window's margins. With no direction permitted (an empty set) the
    // content sits centred on the source rectangle, without an arrow (arrow unknown).
    static Placement place(CGSize size, const CGRect& source, const CGRect& window, UIPopoverArrowDirection permitted);

    // The overlay for the window, holding the presented controller's view.
    std::shared_ptr<UIView> makeOverlay(const std::shared_ptr<UIView>& content);
    // Places the pop-over again (window resized, preferred size changed).
    void layout();

private:
    std::weak_ptr<UIViewController> presented_;
    std::optional<UIColor> backgroundColor_;
    std::weak_ptr<UIView> sourceView_;
    CGRect sourceRect_;
    UIPopoverArrowDirection permitted_ = UIPopoverArrowDirection::any;
    UIPopoverArrowDirection arrow_ = UIPopoverArrowDirection::unknown;
    CGRect contentFrame_;
    std::weak_ptr<UIView> overlay_;
    std::weak_ptr<UIView> chrome_;
    std::weak_ptr<UIView> content_;
};
