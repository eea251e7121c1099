/*
 * Hosts a root controller's view with presented views in front of it, and turns raw input into
 * calls on views, gesture recognizers and responders. Touches come in through beginTouches(), and
 * the same touch objects must be passed on to moveTouches() and then endTouches() or
 * cancelTouches(). All four lead to dispatch(), which keeps the state of each touch from its
 * beginning to its end and serves recognizers before views. Keyboard and clipboard calls go to the
 * first responder, provided that it belongs to this window. Changes of visibility reach the root
 * controller as appearance calls.
 */
#include "UIWindow.h"

#include <algorithm>
#include <cmath>

#include "DispatchTime.h"
#include "UIApplication.h"
#include "UIEvent.h"
#include "UIGestureRecognizer.h"
#include "UIScreen.h"
#include "UIViewController.h"

// An empty frame stands for the whole screen.
UIWindow::UIWindow(const CGRect& frame) : UIView(frame.isEmpty() ? UIScreen::main().bounds() : frame) {
    setBackgroundColor(UIColor::black());
}

UIWindow::~UIWindow() = default;

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    if (controller == root_) return;
    auto old = root_;
    // The old view leaves between the two halves of its controller's disappearance, so
    // viewWillDisappear() still finds it in the window and viewDidDisappear() doesn't.
    if (old) {
        if (visible_) old->beginAppearance(false, false);
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
        if (visible_) old->endAppearance(false);
    }
    root_ = std::move(controller);
    if (!root_) return;
    // Loading comes before the appearance call, so viewDidLoad() precedes viewWillAppear().
    auto view = root_->view();
    if (visible_) root_->beginAppearance(true, false);
    view->setFrame(bounds());
    view->setAutoresizingMask(UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight);
    // Index 0 puts the root's view behind presented views that are already in the window.
    insertSubview(view, 0);
    if (visible_) root_->endAppearance(true);
}

void UIWindow::makeKeyAndVisible() {
    // The window becomes key before the root's appearance callbacks run, so code in them that asks
    // for the key window gets this one.
    UIApplication::shared().setKeyWindow(std::static_pointer_cast<UIWindow>(shared_from_this()));
    setHidden(false);
    setVisible(true);
}

bool UIWindow::isKeyWindow() const { return UIApplication::shared().keyWindow().get() == this; }

void UIWindow::setVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    // Without a root only the flag is kept; setRootViewController() reads it later and makes the
    // appearance calls then.
    if (!root_) return;
    root_->beginAppearance(visible, false);
    root_->endAppearance(visible);
}

std::shared_ptr<UIViewController> UIWindow::topViewController() const {
    // A child controller (a panel inside a container) presents as well as the root does: the presented view
    // nearest the front is the top one.
    const auto& views = subviews();
    // Subviews run from back to front, so the reverse walk meets the frontmost first. An entry can
    // outlast its presentation, hence the check that the controller still has a presenter. With no
    // match the root is returned, which may be null.
    for (auto view = views.rbegin(); view != views.rend(); ++view)
        for (const auto& [shown, controller] : presented_)
            if (shown.lock() == *view)
                if (auto c = controller.lock(); c && c->presentingViewController()) return c;
    return root_;
}

void UIWindow::addPresentedView(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIViewController>& controller) {
    // Entries hold weak pointers, and dead ones are swept out only here, when the next view is
    // added.
    std::erase_if(presented_, [](const auto& entry) { return entry.first.expired() || entry.second.expired(); });
    presented_.emplace_back(view, controller);
    addSubview(view);
}

void UIWindow::layoutSubviews() {
    if (root_ && root_->isViewLoaded()) root_->view()->setFrame(bounds());
}

// MARK: Touches

std::vector<std::shared_ptr<UITouch>> UIWindow::beginTouches(const std::vector<CGPoint>& points) {
    const double now = DispatchTime::now().seconds;
    auto self = std::static_pointer_cast<UIWindow>(shared_from_this());
    std::vector<std::shared_ptr<UITouch>> made;
    std::vector<TouchPoint> batch;
    for (CGPoint p : points) {
        // Every point in the batch is compared with the same earlier tap, because only
        // endTouches() records one. Fingers that land together don't count as repeats of each
        // other.
        auto touch = std::make_shared<UITouch>(self, p, now);
        // Taps close in time and place count up, as a double click does.
        const bool repeat = lastTapTime_ >= 0 && now - lastTapTime_ <= 0.35 &&
                            std::hypot(p.x - lastTapAt_.x, p.y - lastTapAt_.y) <= 40;
        // If a tap with count 1 ended 0.2 s ago and the new point is 24 across and 18 down from
        // it, the distance is 30, within 40, and the count becomes 2. After 0.5 s it would be 1
        // again.
        touch->setTapCount(repeat ? lastTapCount_ + 1 : 1);
        made.push_back(touch);
        batch.emplace_back(touch, p);
    }
    dispatch(UITouchPhase::began, batch);
    return made;
}

void UIWindow::moveTouches(const std::vector<TouchPoint>& touches) { dispatch(UITouchPhase::moved, touches); }

void UIWindow::endTouches(const std::vector<TouchPoint>& touches) {
    for (const auto& [t, p] : touches) {
        // The interval for a repeat runs from the end of one touch to the start of the next, and
        // the distance from where the touch ended. When several end together, the last in the list
        // is the one remembered. Cancelled touches leave the record alone.
        lastTapTime_ = DispatchTime::now().seconds;
        lastTapAt_ = p;
        lastTapCount_ = t->tapCount();
    }
    dispatch(UITouchPhase::ended, touches);
}

void UIWindow::cancelTouches(const std::vector<std::shared_ptr<UITouch>>& touches) {
    std::vector<TouchPoint> batch;
    // A cancellation brings no new position, so each touch keeps its last one.
    for (const auto& t : touches) batch.emplace_back(t, t->location(nullptr));
    dispatch(UITouchPhase::cancelled, batch);
}

void UIWindow::dispatch(UITouchPhase phase, const std::vector<TouchPoint>& batch) {
    // A handler may drop the last outside reference to the window, which must survive until the
    // cleanup at the end.
    auto keep = shared_from_this();
    const double now = DispatchTime::now().seconds;
    UITouchSet changed;
    for (const auto& [touch, p] : batch) {
        if (!touch) continue;
        // active_ decides what is accepted: a touch can begin once, and a move or end for a touch
        // that isn't down is dropped. A move that arrives after a cancel therefore has no effect.
        const bool known = std::find(active_.begin(), active_.end(), touch) != active_.end();
        if (phase == UITouchPhase::began) {
            if (known) continue;
            touch->update(phase, p, now);
            // The view is chosen once, when the touch begins. Later phases go to that view even if
            // the finger has left it.
            touch->setView(hitTest(p, nullptr));
            active_.push_back(touch);
            // The recognizers are also fixed at this moment, from the hit view up through its
            // superviews. One enabled or attached later doesn't receive this touch.
            auto& list = recognizers_[touch.get()];
            for (auto v = touch->view(); v; v = v->superview())
                for (const auto& r : v->gestureRecognizers())
                    if (r->isEnabled()) list.push_back(r);
        } else {
            if (!known) continue;
            touch->update(phase, p, now);
        }
        changed.insert(touch);
    }
    if (changed.empty()) return;
    // Touches that are down but not in this batch are marked stationary, so the event describes
    // every finger correctly.
    for (const auto& t : active_)
        if (!changed.contains(t)) t->update(UITouchPhase::stationary, t->location(nullptr), t->timestamp());
    UIEvent event(UITouchSet(active_.begin(), active_.end()), now);

    // Gesture recognisers see the touches first.
    std::map<std::shared_ptr<UIGestureRecognizer>, UITouchSet> perRecognizer;
    // Grouping gives a recognizer one call with all its changed touches, so one that follows two
    // fingers sees both together.
    for (const auto& t : changed)
        for (const auto& r : recognizers_[t.get()]) perRecognizer[r].insert(t);
    for (auto& [r, set] : perRecognizer) {
        // A finished recognizer stays out until the reset at the end of dispatch().
        if (r->isFinished()) continue;
        switch (phase) {
            case UITouchPhase::began: r->touchesBegan(set, event); break;
            case UITouchPhase::moved: r->touchesMoved(set, event); break;
            case UITouchPhase::ended: r->touchesEnded(set, event); break;
            case UITouchPhase::cancelled: r->touchesCancelled(set, event); break;
            case UITouchPhase::stationary: break;
        }
    }

    // Then the views: a touch taken by a recognised gesture ends for its view as cancelled.
    std::map<std::shared_ptr<UIView>, std::pair<UITouchSet, UITouchSet>> perView;  // (this phase, cancelled)
    for (const auto& t : changed) {
        auto view = t->view();
        // Once its view has been told of the cancellation, a touch sends that view nothing more,
        // though recognizers still get it.
        if (!view || cancelledForView_[t.get()]) continue;
        bool taken = false;
        for (const auto& r : recognizers_[t.get()]) {
            // The state is read after the recognizers have run, so a gesture recognized by this
            // very event counts. A tap recognized on lifting makes the view get touchesCancelled()
            // instead of touchesEnded().
            const auto s = r->state();
            if (r->cancelsTouchesInView() && (s == UIGestureRecognizerState::ended ||
                                              s == UIGestureRecognizerState::began ||
                                              s == UIGestureRecognizerState::changed))
                taken = true;
        }
        // A beginning touch is exempt because its view has not heard of it yet: the view gets
        // touchesBegan() first and can be cancelled in a later phase.
        if (taken && phase != UITouchPhase::began) {
            cancelledForView_[t.get()] = true;
            perView[view].second.insert(t);
        } else {
            perView[view].first.insert(t);
        }
    }
    for (auto& [view, sets] : perView) {
        auto& [normal, cancelled] = sets;
        if (!normal.empty()) {
            switch (phase) {
                case UITouchPhase::began: view->touchesBegan(normal, &event); break;
                case UITouchPhase::moved: view->touchesMoved(normal, &event); break;
                case UITouchPhase::ended: view->touchesEnded(normal, &event); break;
                case UITouchPhase::cancelled: view->touchesCancelled(normal, &event); break;
                case UITouchPhase::stationary: break;
            }
        }
        if (!cancelled.empty()) view->touchesCancelled(cancelled, &event);
    }

    if (phase == UITouchPhase::ended || phase == UITouchPhase::cancelled) {
        std::vector<std::shared_ptr<UIGestureRecognizer>> involved;
        for (const auto& t : changed) {
            // Gathered before the erase below, which discards the touch's list.
            for (const auto& r : recognizers_[t.get()]) involved.push_back(r);
            // The maps are keyed by raw pointer, so entries must go while the touch is still
            // alive. Otherwise a new touch at the same address could inherit them.
            recognizers_.erase(t.get());
            cancelledForView_.erase(t.get());
            std::erase(active_, t);
        }
        // A recognizer that is done starts over once none of its touches is down.
        for (const auto& r : involved) {
            // With two fingers on one recognizer, lifting the first leaves it in the other's list,
            // so it counts as busy. It is reset when the second lifts.
            bool busy = false;
            for (const auto& [t, list] : recognizers_)
                if (std::find(list.begin(), list.end(), r) != list.end()) busy = true;
            if (!busy && r->isFinished()) r->reset();
        }
    }
}

// MARK: Wheel

bool UIWindow::scrollWheelAt(CGPoint point, CGFloat deltaX, CGFloat deltaY) {
    auto keep = shared_from_this();
    auto view = hitTest(point, nullptr);
    // The window itself doesn't count as a target: a wheel turn over its bare background returns
    // false, as does one that hits nothing.
    return view && view.get() != this && view->scrollWheel(deltaX, deltaY);
}

// MARK: Keys

bool UIWindow::escape() {
    // A presented controller in front gets the escape, and its answer is final even if it is
    // false. Otherwise the escape ends text editing in this window, and the result says whether a
    // responder gave up its status.
    auto top = topViewController();
    if (top && top != root_) return top->accessibilityPerformEscape();
    auto* editing = keyResponder();
    return editing && editing->resignFirstResponder();
}

// Returns the first responder only if its view lies inside this window, so typing meant for
// another window is ignored. The window itself doesn't qualify, nor does a responder that is
// neither a view nor a controller. A controller is asked for its view only if that is loaded,
// because view() would otherwise load it.
UIResponder* UIWindow::keyResponder() const {
    auto* responder = UIResponder::currentFirstResponder();
    if (!responder || responder == this) return nullptr;
    const UIView* view = dynamic_cast<const UIView*>(responder);
    if (!view)
        if (auto* controller = dynamic_cast<UIViewController*>(responder); controller && controller->isViewLoaded())
            view = controller->view().get();
    return view && view->isDescendant(*this) ? responder : nullptr;
}

void UIWindow::insertText(const std::string& text) {
    // Without a responder in this window the text is dropped, and the other editing calls below do
    // nothing in the same way.
    if (auto* responder = keyResponder()) responder->insertText(text);
}

void UIWindow::deleteBackward() {
    if (auto* responder = keyResponder()) responder->deleteBackward();
}

void UIWindow::deleteForward() {
    if (auto* responder = keyResponder()) responder->deleteForward();
}

void UIWindow::moveCaret(CaretMove move) {
    if (auto* responder = keyResponder()) responder->moveCaret(move);
}

void UIWindow::selectAll() {
    if (auto* responder = keyResponder()) responder->selectAll();
}

std::optional<std::string> UIWindow::copySelection() {
    auto* responder = keyResponder();
    // An empty optional means that no responder here could be asked, or that the responder itself
    // returned none.
    return responder ? responder->copySelection() : std::nullopt;
}

std::optional<std::string> UIWindow::cutSelection() {
    auto* responder = keyResponder();
    return responder ? responder->cutSelection() : std::nullopt;
}

void UIWindow::paste(const std::string& text) {
    if (auto* responder = keyResponder()) responder->paste(text);
}
