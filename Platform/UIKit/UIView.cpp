/*
 * Keeps a tree of rectangles placed, laid out, painted and searched for touches. Geometry rests on
 * bounds, center and transform: a size change resizes the subviews and marks layout, and one pair
 * of mappings between a view and its superview serves both conversion and hit testing. Rendering
 * settles pending layout from the top down, then paints back to front using the presented values,
 * while touches are searched front to back using the settled ones. Setters for center, alpha and
 * transform tell the animator before they write, so it can note where a movement starts.
 */
#include "UIView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <sstream>
#include <typeinfo>

#include "UIBezierPath.h"
#include "UIGestureRecognizer.h"
#include "UIGraphics.h"
#include "UIViewAnimator.h"
#include "UIViewController.h"

UIView::UIView(const CGRect& frame) {
    const CGRect f = frame.standardized();
    bounds_ = {0, 0, f.size.width, f.size.height};
    center_ = {f.midX(), f.midY()};
}

UIView::~UIView() {
    // Children may outlive this view through other owners, and their link up is a plain pointer
    // that would otherwise dangle.
    for (const auto& sub : subviews_) sub->superview_ = nullptr;
}

// MARK: Geometry

CGRect UIView::frame() const {
    // Bounds are laid about the origin so the transform acts around the center. Size 100 by 50 at
    // center (100, 100) under a scale of 2 gives (-100, -50, 200, 100), then the frame (0, 50,
    // 200, 100).
    const CGRect local(-bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height());
    return transform_.apply(local).offsetBy(center_.x, center_.y);
}

void UIView::setFrame(const CGRect& frame) {
    const CGRect f = frame.standardized();
    // Under a scale the bounds are the frame's size before scaling, so the scaled view fills the frame.
    const bool scaledOnly = transform_.b == 0 && transform_.c == 0 && transform_.a != 0 && transform_.d != 0;
    const CGSize size = scaledOnly ? CGSize{f.width() / std::abs(transform_.a), f.height() / std::abs(transform_.d)}
                                   : f.size;
    setBounds({bounds_.origin, size});
    setCenter({f.midX(), f.midY()});
}

void UIView::setCenter(CGPoint c) {
    // The animator reads the old value here as the movement's start, so the call comes before the
    // write.
    UIViewAnimator::willChange(*this, UIViewAnimator::Property::center);
    center_ = c;
}

void UIView::setTransform(const CGAffineTransform& t) {
    UIViewAnimator::willChange(*this, UIViewAnimator::Property::transform);
    transform_ = t;
}

void UIView::setAlpha(CGFloat a) {
    UIViewAnimator::willChange(*this, UIViewAnimator::Property::alpha);
    alpha_ = a < 0 ? 0 : (a > 1 ? 1 : a);
}

void UIView::setBounds(const CGRect& bounds) {
    const CGSize oldSize = bounds_.size;
    bounds_ = bounds.standardized();
    // Moving only the bounds' origin, as scrolling does, stops here: subviews keep their frames
    // and no layout is asked for.
    if (bounds_.size == oldSize) return;
    if (autoresizesSubviews_)
        for (const auto& sub : subviews_) autoresize(sub, oldSize, bounds_.size);
    setNeedsLayout();
    if (contentMode_ == UIViewContentMode::redraw) setNeedsDisplay();
}

void UIView::autoresize(const std::shared_ptr<UIView>& sub, CGSize oldSize, CGSize newSize) {
    const UIViewAutoresizing m = sub->autoresizingMask();
    if (m == UIViewAutoresizing::none || !sub->translatesAutoresizingMaskIntoConstraints()) return;
    const CGRect f = sub->frame();
    // Spread the change over the flexible parts, in proportion to their present sizes.
    auto share = [](CGFloat delta, std::initializer_list<std::pair<bool, CGFloat*>> parts) {
        // The total is taken before anything changes, so the shares rest on the old sizes. With
        // left 20, width 60, right 20 and a growth of 100, flexible left and width get 25 and 75,
        // ending at 45, 135 and 20.
        CGFloat total = 0;
        int count = 0;
        for (auto& [flexible, value] : parts)
            if (flexible) { total += std::max(0.0, *value); ++count; }
        if (count == 0) return;
        // Flexible parts that are all zero or negative have no proportions, so they split the
        // change evenly.
        for (auto& [flexible, value] : parts)
            if (flexible) *value += total > 0 ? delta * std::max(0.0, *value) / total : delta / count;
    };
    CGFloat left = f.minX(), width = f.width(), right = oldSize.width - f.maxX();
    share(newSize.width - oldSize.width, {{contains(m, UIViewAutoresizing::flexibleLeftMargin), &left},
                                         {contains(m, UIViewAutoresizing::flexibleWidth), &width},
                                         {contains(m, UIViewAutoresizing::flexibleRightMargin), &right}});
    CGFloat top = f.minY(), height = f.height(), bottom = oldSize.height - f.maxY();
    share(newSize.height - oldSize.height, {{contains(m, UIViewAutoresizing::flexibleTopMargin), &top},
                                            {contains(m, UIViewAutoresizing::flexibleHeight), &height},
                                            {contains(m, UIViewAutoresizing::flexibleBottomMargin), &bottom}});
    sub->setFrame({left, top, std::max(0.0, width), std::max(0.0, height)});
}

CGPoint UIView::toSuperview(CGPoint p) const {
    // Offsets are taken from the middle of the bounds, so a moved bounds origin shifts the
    // content: with no transform, bounds (0, 30, 100, 100) and center (50, 50), the point (0, 30)
    // maps to (0, 0).
    const CGSize v = transform_.apply(CGSize{p.x - bounds_.midX(), p.y - bounds_.midY()});
    return {center_.x + v.width, center_.y + v.height};
}

CGPoint UIView::fromSuperview(CGPoint p) const {
    const CGSize v = transform_.inverted().apply(CGSize{p.x - center_.x, p.y - center_.y});
    return {bounds_.midX() + v.width, bounds_.midY() + v.height};
}

CGPoint UIView::convert(CGPoint point, const UIView* to) const {
    for (const UIView* v = this; v != to; ) {
        // Up to the root; then down into `to` when it is not an ancestor.
        const UIView* parent = v->superview_;
        // The root was reached without meeting `to`, so the point is in root coordinates and
        // convertFrom goes down from there. Passing nullptr keeps the two methods from calling
        // each other endlessly.
        if (!parent) return to ? to->convertFrom(point, nullptr) : point;
        point = v->toSuperview(point);
        v = parent;
        if (to && v == to) return point;
    }
    return point;
}

CGPoint UIView::convertFrom(CGPoint point, const UIView* from) const {
    // Through the root: from's coordinates to the root's, then down the chain to this view.
    CGPoint p = from ? from->convert(point, nullptr) : point;
    std::vector<const UIView*> chain;
    // The root is left out, since p is already in its coordinates; the chain is gathered upward
    // and so is walked in reverse.
    for (const UIView* v = this; v->superview_; v = v->superview_) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuperview(p);
    return p;
}

CGRect UIView::convert(const CGRect& rect, const UIView* to) const {
    const CGRect r = rect.standardized();
    // A rotated rectangle is no longer upright, so the result is the box around its four converted
    // corners. Starting from null rather than zero keeps the origin out of that box.
    CGRect out = CGRect::null();
    for (CGPoint c : {CGPoint{r.minX(), r.minY()}, CGPoint{r.maxX(), r.minY()}, CGPoint{r.minX(), r.maxY()},
                      CGPoint{r.maxX(), r.maxY()}})
        out = out.unionWith(CGRect(convert(c, to), CGSize{}));
    return out;
}

// MARK: Constraints

void UIView::addConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint) {
    if (constraint && std::find(constraints_.begin(), constraints_.end(), constraint) == constraints_.end())
        constraints_.push_back(constraint);
}

void UIView::removeConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint) {
    std::erase(constraints_, constraint);
}

std::optional<CGFloat> UIView::constrainedLength(NSLayoutAttribute attribute) const {
    for (auto it = constraints_.rbegin(); it != constraints_.rend(); ++it)
        if ((*it)->firstAttribute() == attribute) return (*it)->constant();
    return std::nullopt;
}

// MARK: Tree

void UIView::addSubview(const std::shared_ptr<UIView>& view) { insertSubview(view, subviews_.size()); }

void UIView::insertSubview(const std::shared_ptr<UIView>& view, size_t index) {
    if (!view || view.get() == this || isDescendant(*view)) return;  // a view cannot hold its own ancestor
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        const size_t at = size_t(it - subviews_.begin());
        subviews_.erase(it);
        // The index counts positions before the removal. In [A, B, C], moving A to 2 leaves [B,
        // C], so 2 becomes 1 and gives [B, A, C].
        if (index > at) --index;
    } else {
        // A view that had another superview hears didMoveToSuperview twice, first with no
        // superview and then with this one.
        view->removeFromSuperview();
    }
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
    view->superview_ = this;
    didAddSubview(view);
    view->didMoveToSuperview();
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
    if (view && view->superview_ == this) insertSubview(view, subviews_.size());
}

void UIView::removeFromSuperview() {
    UIView* parent = superview_;
    if (!parent) return;
    // The parent's list may hold the last reference, so this one keeps the view alive until the
    // method ends. The view must already be owned by a shared_ptr, or shared_from_this throws.
    auto self = shared_from_this();
    parent->willRemoveSubview(self);
    auto& list = parent->subviews_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    superview_ = nullptr;
    // What it covered shows again, and only the view it leaves can ask for that: nothing of a view gone asks to
    // be drawn (a pop-over or sheet closed over a panel that draws nothing meanwhile would stay on the screen).
    parent->setNeedsDisplay(frame());
    didMoveToSuperview();
}

std::shared_ptr<UIView> UIView::window() const {
    std::shared_ptr<const UIView> v = shared_from_this();
    while (auto parent = v->superview()) v = parent;
    return v->isWindow() ? std::const_pointer_cast<UIView>(v) : nullptr;
}

bool UIView::isDescendant(const UIView& of) const {
    for (const UIView* v = this; v; v = v->superview_)
        if (v == &of) return true;
    return false;
}

// MARK: Drawing

void UIView::draw(const CGRect&) {}

void UIView::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared before the hooks run, so a request made during layout stays pending instead of
        // being lost.
        needsLayout_ = false;
        auto controller = controller_.lock();
        if (controller) controller->viewWillLayoutSubviews();
        layoutSubviews();
        if (controller) controller->viewDidLayoutSubviews();
    }
    const auto subs = subviews_;  // layout may rearrange the tree
    // Parents go first because their layout may resize subviews, which marks those for layout in
    // the same pass.
    for (const auto& sub : subs) sub->layoutIfNeeded();
}

void UIView::setSafeAreaInsets(UIEdgeInsets insets) {
    if (insets == safeAreaInsets_) return;
    safeAreaInsets_ = insets;
    setNeedsLayout();
    safeAreaInsetsDidChange();
}

void UIView::render(CGContext& context) {
    layoutIfNeeded();
    UIGraphicsContextScope current(context);
    context.saveGState();
    context.translateBy(-bounds_.origin.x, -bounds_.origin.y);
    paint(context);
    context.restoreGState();
}

void UIView::paint(CGContext& ctx) {
    // The presented alpha decides, so a view fading out is still painted while alpha_ is already
    // 0.
    const CGFloat alpha = presentationAlpha();
    if (hidden_ || alpha <= 0) return;
    const bool group = alpha < 1;
    ctx.saveGState();
    // Painting the tree into one layer and blending that once keeps overlapping parts from showing
    // through each other.
    if (group) {
        ctx.setAlpha(alpha);
        ctx.beginTransparencyLayer();
    }
    const CGFloat radius = layer_.cornerRadius();
    const UIBezierPath shape = radius > 0 ? UIBezierPath::roundedRect(bounds_, radius) : UIBezierPath::rect(bounds_);
    // Background, drawing and border stay inside the bounds: where the clip (a window repainting one part)
    // leaves none of them, they are not drawn at all. Subviews may reach outside and are still visited.
    const bool shows = ctx.clipBoundingBox().insetBy(-1, -1).intersects(bounds_);

    if (shows && backgroundColor_ && backgroundColor_->alpha() > 0) {
        ctx.saveGState();
        backgroundColor_->setFill();
        shape.fill();
        ctx.restoreGState();
    }

    // The view's own drawing never leaves its bounds.
    if (shows) {
        ctx.saveGState();
        ctx.clip(bounds_);
        if (clipsToBounds_ && radius > 0) shape.addClip();
        draw(bounds_);
        ctx.restoreGState();
    }
    needsDisplay_ = false;

    ctx.saveGState();
    if (clipsToBounds_) shape.addClip();
    for (const auto& sub : subviews_) {
        if (sub->hidden_ || sub->presentationAlpha() <= 0) continue;
        ctx.saveGState();
        // Read from the last step back: the middle of the subview's bounds goes to the origin, the
        // transform acts there, and the result moves to its center. The subview then paints in its
        // own coordinates.
        const CGPoint c = sub->presentationCenter();
        ctx.translateBy(c.x, c.y);
        ctx.concatenate(sub->presentationTransform());
        ctx.translateBy(-sub->bounds_.midX(), -sub->bounds_.midY());
        sub->paint(ctx);
        ctx.restoreGState();
    }
    ctx.restoreGState();

    if (shows && layer_.borderWidth() > 0 && layer_.borderColor()) {
        const CGFloat w = layer_.borderWidth();
        // A stroke lies half on each side of its path. With width 4 and radius 10 the path is
        // inset by 2 and gets radius 8, so the outer edge keeps to the bounds and the radius of
        // 10.
        const CGRect inner = bounds_.insetBy(w / 2, w / 2);
        if (!inner.isNull()) {
            UIBezierPath border = radius > 0 ? UIBezierPath::roundedRect(inner, std::max(0.0, radius - w / 2))
                                             : UIBezierPath::rect(inner);
            border.setLineWidth(w);
            ctx.saveGState();
            UIColor(*layer_.borderColor()).setStroke();
            border.stroke();
            ctx.restoreGState();
        }
    }

    if (group) ctx.endTransparencyLayer();
    ctx.restoreGState();
}

// MARK: Events

std::shared_ptr<UIView> UIView::hitTest(CGPoint point, UIEvent* event) {
    // A point outside this view ends the search, so a subview reaching beyond its superview takes
    // no touch there. The settled alpha is read, not the presented one.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01 || !pointInside(point)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        const auto& sub = *it;
        if (auto hit = sub->hitTest(sub->fromSuperview(point), event)) return hit;
    }
    return shared_from_this();
}

UIResponder* UIView::nextResponder() const {
    if (auto controller = controller_.lock()) return controller.get();
    return superview_;
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // The old view detaches the recognizer, so this must come before attach or the new link would
    // be lost.
    if (auto old = recognizer->view()) old->removeGestureRecognizer(recognizer);
    recognizers_.push_back(recognizer);
    recognizer->attach(weak_from_this());
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end()) return;
    recognizers_.erase(it);
    recognizer->attach({});
}

bool UIView::endEditing(bool force) {
    auto* first = dynamic_cast<UIView*>(UIResponder::currentFirstResponder());
    if (!first || !first->isDescendant(*this)) return true;
    if (first->resignFirstResponder()) return true;
    if (!force) return false;
    // Forced: the responder goes even when it would rather stay.
    first->forceResign();
    return true;
}

void UIView::animate(double duration, double delay, AnimationOptions options, const std::function<void()>& animations,
                     std::function<void(bool)> completion) {
    UIViewAnimator::shared().run(duration, delay, unsigned(options), animations, std::move(completion));
}

void UIView::animate(double duration, const std::function<void()>& animations, std::function<void(bool)> completion) {
    animate(duration, 0, AnimationOptions::none, animations, std::move(completion));
}

std::string UIView::description() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // The demangler allocates its result with malloc, so it is copied into a string and then
    // released with free; when it fails, the raw type name is used.
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const std::string name = status == 0 && plain ? plain : mangled;
    std::free(plain);
    const CGRect f = frame();
    std::ostringstream text;
    text << "<" << name << ": " << static_cast<const void*>(this) << "; frame = (" << f.minX() << " " << f.minY()
         << "; " << f.width() << " " << f.height() << ")>";
    return text.str();
}
