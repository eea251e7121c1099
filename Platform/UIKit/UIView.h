#pragma once

#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <set>
#include <vector>

#include "CALayer.h"
#include "CGAffineTransform.h"
#include "CGContext.h"
#include "NSLayoutConstraint.h"
#include "UIColor.h"
#include "UIEdgeInsets.h"
#include "UIResponder.h"

class UIGestureRecognizer;
class UIViewController;

enum class UIViewContentMode {
    scaleToFill, scaleAspectFit, scaleAspectFill, redraw, center, top, bottom, left, right,
    topLeft, topRight, bottomLeft, bottomRight
};

enum class UIViewAutoresizing : unsigned {
    none = 0,
    flexibleLeftMargin = 1,
    flexibleWidth = 2,
    flexibleRightMargin = 4,
    flexibleTopMargin = 8,
    flexibleHeight = 16,
    flexibleBottomMargin = 32,
};
inline UIViewAutoresizing operator|(UIViewAutoresizing a, UIViewAutoresizing b) {
    return UIViewAutoresizing(unsigned(a) | unsigned(b));
}
inline bool contains(UIViewAutoresizing set, UIViewAutoresizing f) { return (unsigned(set) & unsigned(f)) != 0; }

// A rectangle of the screen in a tree of views. Geometry is kept as the platform keeps it: bounds (the view's own
// coordinate system), center (in the superview's) and a transform about the center; frame is derived.
//
// Painting (render) walks the tree: background (rounded by the layer's corner radius), the view's draw(_:)
// clipped to its bounds, the subviews in order (clipped when clipsToBounds), then the layer border on top. A view
// with alpha below 1 is composited as one group. Views live in std::shared_ptr (std::make_shared): a superview
// owns its subviews, and the link up is weak.
//
// Center, alpha and transform can be animated (UIView::animate): the property takes its new value at once, while
// painting shows the value moving there on the dispatch clock.
class UIView : public UIResponder, public std::enable_shared_from_this<UIView> {
public:
    explicit UIView(const CGRect& frame = CGRect::zero());
    virtual ~UIView();
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    static constexpr CGFloat noIntrinsicMetric = -1;

    // MARK: Geometry
    CGRect frame() const;
    void setFrame(const CGRect& frame);
    const CGRect& bounds() const { return bounds_; }
    void setBounds(const CGRect& bounds);
    CGPoint center() const { return center_; }
    void setCenter(CGPoint c);
    const CGAffineTransform& transform() const { return transform_; }
    void setTransform(const CGAffineTransform& t);

    // Coordinates between this view and another in the same tree (nullptr: the root's).
    CGPoint convert(CGPoint point, const UIView* to) const;
    CGPoint convertFrom(CGPoint point, const UIView* from) const;
    CGRect convert(const CGRect& rect, const UIView* to) const;
    virtual bool pointInside(CGPoint point) const { return bounds_.contains(point); }

    // MARK: Tree
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    // Adds on top of the others; a view already elsewhere is moved.
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubview(const std::shared_ptr<UIView>& view, size_t index);
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    void removeFromSuperview();
    std::shared_ptr<UIView> superview() const { return superview_ ? superview_->weak_from_this().lock() : nullptr; }
    // The root of the tree when it is a window, else nullptr: a view is on screen only inside a window.
    std::shared_ptr<UIView> window() const;
    virtual bool isWindow() const { return false; }
    bool isDescendant(const UIView& of) const;

    // MARK: Appearance and interaction
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }
    CGFloat alpha() const { return alpha_; }
    void setAlpha(CGFloat a);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }
    const std::optional<UIColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<UIColor> c) { backgroundColor_ = c; }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool c) { clipsToBounds_ = c; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool e) { userInteractionEnabled_ = e; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool e) { multipleTouchEnabled_ = e; }
    UIViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(UIViewContentMode m) { contentMode_ = m; }
    UIViewAutoresizing autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(UIViewAutoresizing m) { autoresizingMask_ = m; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    CALayer& layer() { return layer_; }
    const CALayer& layer() const { return layer_; }

    // MARK: Drawing and layout
    void setNeedsDisplay() { needsDisplay_ = true; }
    // The whole view is redrawn whatever the rectangle.
    void setNeedsDisplay(const CGRect&) { setNeedsDisplay(); }
    bool needsDisplay() const { return needsDisplay_; }
    // Paints the view's content in its bounds; the current context is set. The base draws nothing.
    virtual void draw(const CGRect& rect);
    void setNeedsLayout() { needsLayout_ = true; }
    bool needsLayout() const { return needsLayout_; }
    // Runs pending layoutSubviews here and below, parents first.
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    // Margins of the view that something drawn over it covers; for a controller's root view, the controller's
    // additional safe-area insets. A view that lays its content out keeps it clear of them: a change asks for
    // layout, and is told to safeAreaInsetsDidChange().
    UIEdgeInsets safeAreaInsets() const { return safeAreaInsets_; }
    virtual void safeAreaInsetsDidChange() {}
    virtual CGSize intrinsicContentSize() const { return {noIntrinsicMetric, noIntrinsicMetric}; }
    // Interface Builder's hook before it shows a view at design time; nothing calls it at run time.
    virtual void prepareForInterfaceBuilder() {}
    // Called once on every view a storyboard scene makes, after the whole scene is built and its outlets are
    // connected, before its controller's viewDidLoad. Views made in code never get it.
    virtual void awakeFromNib() {}

    // MARK: Constraints (constant widths and heights; see NSLayoutConstraint)
    // Off, the superview's autoresizing leaves this view alone.
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool t) { translatesMask_ = t; }
    NSLayoutDimension widthAnchor() { return {weak_from_this(), NSLayoutAttribute::width}; }
    NSLayoutDimension heightAnchor() { return {weak_from_this(), NSLayoutAttribute::height}; }
    // The active constraints on this view, oldest first (activation adds them).
    const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints() const { return constraints_; }
    // The constant of the newest active constraint on that dimension, if any.
    std::optional<CGFloat> constrainedLength(NSLayoutAttribute attribute) const;

    // Lays out pending views and paints this view's tree with its bounds' origin at the context's origin.
    void render(CGContext& context);

    // MARK: Events
    // The deepest visible, interactive view under `point` (this view's coordinates), front-most first; nullptr
    // when the point is outside or this view takes no touches. A subview that takes none lets the touch through
    // to the views behind it and to this view.
    virtual std::shared_ptr<UIView> hitTest(CGPoint point, UIEvent* event);
    // The view's controller when it is a controller's root view, else the superview.
    UIResponder* nextResponder() const override;
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    // Makes the first responder resign when it is this view or inside it. With `force` false a responder that
    // refuses stays; returns whether none inside is first responder afterwards.
    bool endEditing(bool force);
    // The view as the platform prints it: "<ClassName: address; frame = (x y; width height)>", the class being the
    // view's own (a subclass's name, not UIView).
    std::string description() const;

    // MARK: Animation
    enum class AnimationOptions : unsigned {
        none = 0, allowUserInteraction = 1 << 1, beginFromCurrentState = 1 << 2,
        curveEaseInOut = 0, curveEaseIn = 1 << 16, curveEaseOut = 2 << 16, curveLinear = 3 << 16,
    };
    // Changes made by `animations` to center, alpha and transform are shown moving over `duration` seconds after
    // `delay`, on the dispatch clock. `completion` runs on the main queue: finished is true when the
    // animation ran to its end, false when a later animation of the same property took over.
    static void animate(double duration, double delay, AnimationOptions options, const std::function<void()>& animations,
                        std::function<void(bool)> completion = nullptr);
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool)> completion = nullptr);
    // What is on screen now (the animated value while an animation runs).
    CGPoint presentationCenter() const { return presented_.center.value_or(center_); }
    CGFloat presentationAlpha() const { return presented_.alpha.value_or(alpha_); }
    CGAffineTransform presentationTransform() const { return presented_.transform.value_or(transform_); }

protected:
    virtual void didMoveToSuperview() {}
    virtual void didAddSubview(const std::shared_ptr<UIView>&) {}
    virtual void willRemoveSubview(const std::shared_ptr<UIView>&) {}

private:
    friend class NSLayoutConstraint;
    friend class UIViewController;
    friend class UIViewAnimator;
    struct Presented {
        std::optional<CGPoint> center;
        std::optional<CGFloat> alpha;
        std::optional<CGAffineTransform> transform;
    };

    void addConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint);
    void removeConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint);
    void paint(CGContext& context);
    void setSafeAreaInsets(UIEdgeInsets insets);
    void autoresize(const std::shared_ptr<UIView>& sub, CGSize oldSize, CGSize newSize);
    // Maps between this view's coordinates and its superview's.
    CGPoint toSuperview(CGPoint p) const;
    CGPoint fromSuperview(CGPoint p) const;

    CGRect bounds_;
    CGPoint center_;
    CGAffineTransform transform_;
    std::vector<std::shared_ptr<UIView>> subviews_;
    // Plain pointer, so that views built in a constructor know their superview too; the superview clears it
    // when it goes.
    UIView* superview_ = nullptr;
    bool hidden_ = false;
    CGFloat alpha_ = 1;
    bool opaque_ = true;
    std::optional<UIColor> backgroundColor_;
    bool clipsToBounds_ = false;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    UIViewContentMode contentMode_ = UIViewContentMode::scaleToFill;
    UIViewAutoresizing autoresizingMask_ = UIViewAutoresizing::none;
    bool autoresizesSubviews_ = true;
    int tag_ = 0;
    CALayer layer_;
    bool needsDisplay_ = true;
    bool needsLayout_ = true;
    UIEdgeInsets safeAreaInsets_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
    bool translatesMask_ = true;
    std::vector<std::shared_ptr<NSLayoutConstraint>> constraints_;
    std::weak_ptr<UIViewController> controller_;
    Presented presented_;
};

inline UIView::AnimationOptions operator|(UIView::AnimationOptions a, UIView::AnimationOptions b) {
    return UIView::AnimationOptions(unsigned(a) | unsigned(b));
}
