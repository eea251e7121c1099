/*
 * Loads a controller's view on first use, tells it when that view comes and goes, and links
 * controllers into a child tree and a presentation chain. Appearance calls come in pairs:
 * beginAppearance() moves the state to appearing or disappearing, endAppearance() settles it, and
 * both pass the call on to children and to the presented controller. present() and dismiss() wrap
 * their changes to the window's views in such pairs. Owning links run downwards, from parent to
 * child and from presenter to presented, while the links back up are weak. Much of the code calls
 * shared_from_this(), so a controller must already be held by a shared_ptr.
 */
#include "UIViewController.h"

#include <algorithm>

#include "NSException.h"
#include "OSLog.h"
#include "UIApplication.h"
#include "UIControl.h"
#include "UINavigationController.h"
#include "UINavigationItem.h"
#include "UIPopoverPresentationController.h"
#include "UIScreen.h"
#include "UIStoryboard.h"
#include "UIStoryboardSegue.h"
#include "UIWindow.h"

namespace {
const OSLog& uiLog() {
    static OSLog log("UIKit", "presentation");
    return log;
}

// Lists a view before its subviews, depth first. The list holds owning pointers, so loadView() can
// walk it safely while awakenings change the tree.
void collectSceneViews(const std::shared_ptr<UIView>& view, std::vector<std::shared_ptr<UIView>>& into) {
    into.push_back(view);
    for (const auto& subview : view->subviews()) collectSceneViews(subview, into);
}
}  // namespace

UIViewController::UIViewController() = default;

UIViewController::~UIViewController() = default;

// MARK: View

std::shared_ptr<UIView> UIViewController::view() {
    // view_ is set before viewDidLoad() runs, so an override may call view() without loading
    // again. An override of loadView() must call setView() before it asks for view(), or it would
    // start another load.
    if (!view_) {
        loadView();
        // Covers a loadView() that set nothing, such as a scene builder that returned null, so
        // callers get a view either way.
        if (!view_) setView(std::make_shared<UIView>(UIScreen::main().bounds()));
        viewDidLoad();
    }
    return view_;
}

void UIViewController::loadView() {
    if (!builder_) {
        setView(std::make_shared<UIView>(UIScreen::main().bounds()));
        return;
    }
    setView(builder_(*this));
    if (!view_) return;
    // Every view the scene made wakes once the whole scene stands; views an awakening adds are the code's own.
    std::vector<std::shared_ptr<UIView>> made;
    // Collected in full before the first awakening, which keeps views added by awakeFromNib() out
    // of the list.
    collectSceneViews(view_, made);
    for (const auto& view : made) view->awakeFromNib();
}

void UIViewController::setView(std::shared_ptr<UIView> view) {
    // The old view's back link is cleared only if it still names this controller; a view already
    // handed to another controller keeps its new link.
    if (view_ && view_->controller_.lock().get() == this) view_->controller_.reset();
    view_ = std::move(view);
    if (view_) {
        view_->controller_ = weak_from_this();
        // Insets set before the view existed reach it here, without a
        // viewSafeAreaInsetsDidChange() call.
        view_->setSafeAreaInsets(additionalSafeAreaInsets_);
    }
}

// Goes from the controller to its view's superview, and from a view without one to the presenter.
// The raw pointer returned doesn't keep its target alive.
UIResponder* UIViewController::nextResponder() const {
    if (view_)
        if (auto sup = view_->superview()) return sup.get();
    if (auto p = presenting_.lock()) return p.get();
    return nullptr;
}

// MARK: Navigation

void UIViewController::setTitle(std::string t) {
    title_ = std::move(t);
    // An item not made yet needs no update: navigationItem() copies title_ when it makes one.
    if (navigationItem_) navigationItem_->setTitle(title_);
}

void UIViewController::setAdditionalSafeAreaInsets(UIEdgeInsets insets) {
    if (insets == additionalSafeAreaInsets_) return;
    additionalSafeAreaInsets_ = insets;
    if (!isViewLoaded()) return;
    view_->setSafeAreaInsets(insets);
    viewSafeAreaInsetsDidChange();
}

const std::shared_ptr<UINavigationItem>& UIViewController::navigationItem() {
    if (!navigationItem_) {
        navigationItem_ = std::make_shared<UINavigationItem>();
        navigationItem_->setTitle(title_);
    }
    return navigationItem_;
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
    // Starts at the parent, so a navigation controller doesn't find itself, and the nearest one
    // wins when they are nested.
    for (auto p = parent(); p; p = p->parent())
        if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(p)) return navigation;
    return nullptr;
}

// MARK: Appearance

void UIViewController::beginAppearance(bool appearing, bool animated) {
    // A repeated call in the same direction does nothing, but an opposite one may turn a half-done
    // change round: appearing can go straight to disappearing. The state changes before the
    // callback, so a callback that calls back in with the same direction returns at once.
    if (appearing) {
        if (appearance_ == Appearance::shown || appearance_ == Appearance::appearing) return;
        appearance_ = Appearance::appearing;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::hidden || appearance_ == Appearance::disappearing) return;
        appearance_ = Appearance::disappearing;
        viewWillDisappear(animated);
    }
    // Only children whose views are in this controller's tree appear with it: a container keeps children whose
    // views it has taken out.
    for (auto children = children_; auto& child : children)
        if (child->isViewLoaded() && view_ && child->view_->isDescendant(*view_))
            child->beginAppearance(appearing, animated);
    // Runs down the presentation chain. In present() the new controller is already linked when its
    // presenter starts to disappear; being still hidden, it ignores that call.
    if (presented_) presented_->beginAppearance(appearing, animated);
}

// Settles whichever change is under way: appearing becomes shown, disappearing becomes hidden. A
// controller with no change under way returns early, so children that beginAppearance() passed
// over get no callback here.
void UIViewController::endAppearance(bool animated) {
    if (appearance_ == Appearance::appearing) {
        appearance_ = Appearance::shown;
        viewDidAppear(animated);
    } else if (appearance_ == Appearance::disappearing) {
        appearance_ = Appearance::hidden;
        viewDidDisappear(animated);
    } else {
        return;
    }
    for (auto children = children_; auto& child : children) child->endAppearance(animated);
    if (presented_) presented_->endAppearance(animated);
}

// MARK: Children

void UIViewController::addChild(const std::shared_ptr<UIViewController>& child) {
    if (!child || child.get() == this) return;
    // Adding a child twice to the same parent leaves one entry and sends no second willMove().
    if (child->parent().get() == this) return;
    // Leaving the old parent first keeps a child in one children_ list at a time. The child
    // therefore sees didMove(nullptr) and then willMove() with the new parent.
    child->removeFromParent();
    child->willMove(shared_from_this());
    children_.push_back(child);
    child->parent_ = weak_from_this();
}

void UIViewController::removeFromParent() {
    auto p = parent();
    if (!p) return;
    // The parent's list may hold the last owning pointer, so this one keeps the controller alive
    // through didMove().
    auto self = shared_from_this();
    std::erase(p->children_, self);
    parent_.reset();
    didMove(nullptr);
}

// MARK: Presentation

void UIViewController::setPreferredContentSize(CGSize size) {
    preferredContentSize_ = size;
    if (popover_ && presentingViewController()) popover_->layout();
}

void UIViewController::setModalPresentationStyle(UIModalPresentationStyle style) {
    style_ = style;
    if (style == UIModalPresentationStyle::popover) {
        // Setting popover again keeps the existing settings object; changing to another style
        // drops it. present() chooses its path by whether this object exists.
        if (!popover_) popover_ = std::make_shared<UIPopoverPresentationController>(weak_from_this());
    } else {
        popover_.reset();
    }
}

// Tries this controller and its chain of presenters, then its parents, and takes the first view
// that is in a window. With none, it falls back to the key window, which may be null.
std::shared_ptr<UIWindow> UIViewController::hostWindow() const {
    for (auto c = std::const_pointer_cast<UIViewController>(shared_from_this()); c; c = c->presentingViewController())
        if (c->view_)
            if (auto w = std::dynamic_pointer_cast<UIWindow>(c->view_->window())) return w;
    for (auto p = parent(); p; p = p->parent())
        if (p->view_)
            if (auto w = std::dynamic_pointer_cast<UIWindow>(p->view_->window())) return w;
    return UIApplication::shared().keyWindow();
}

void UIViewController::present(const std::shared_ptr<UIViewController>& controller, bool animated, Completion completion) {
    if (!controller || controller.get() == this) return;
    if (presented_) {
        os_log_with_type(uiLog(), OSLogType::error, "Attempt to present %s while already presenting %s",
                         controller->title().c_str(), presented_->title().c_str());
        return;
    }
    if (controller->presentingViewController()) {
        os_log_with_type(uiLog(), OSLogType::error, "Attempt to present a controller that is already presented");
        return;
    }
    auto window = hostWindow();
    if (!window) {
        os_log_with_type(uiLog(), OSLogType::error, "Attempt to present a controller without a window");
        return;
    }
    auto self = shared_from_this();
    // Both links are set before the view loads, so viewDidLoad() can already see the presenting
    // controller.
    presented_ = controller;
    controller->presenting_ = self;
    auto content = controller->view();
    const bool fullScreen = controller->style_ == UIModalPresentationStyle::fullScreen;

    if (fullScreen) beginAppearance(false, animated);
    // In a window that isn't visible the controller gets its view but no appearance callbacks.
    if (window->isVisible()) controller->beginAppearance(true, animated);
    if (controller->popover_) {
        controller->popover_->bindPresented(controller);
        // Without a source view of its own, the pop-over is anchored to the presenter's view. This
        // must be settled before the overlay is made and laid out.
        if (!controller->popover_->sourceView() && view_) controller->popover_->setSourceView(view_);
        controller->presentationContainer_ = controller->popover_->makeOverlay(content);
        window->addPresentedView(controller->presentationContainer_, controller);
        controller->popover_->layout();
    } else {
        content->setFrame(window->bounds());
        content->setAutoresizingMask(UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight);
        // Remembered so that removePresentation() takes out exactly what was added: the content
        // itself here, the overlay for a pop-over.
        controller->presentationContainer_ = content;
        window->addPresentedView(content, controller);
    }
    if (window->isVisible()) controller->endAppearance(animated);
    if (fullScreen) endAppearance(animated);
    // Runs before present() returns; the animated flag is only passed on to the appearance
    // callbacks.
    if (completion) completion();
}

// Takes down the topmost presentation first. Editing ends while the views are still in the window.
// The controller links stay for dismiss() to cut.
void UIViewController::removePresentation() {
    if (presented_) presented_->removePresentation();
    if (presentationContainer_) {
        presentationContainer_->endEditing(true);
        presentationContainer_->removeFromSuperview();
        presentationContainer_.reset();
    }
}

// Closes everything above this controller; with nothing above, the request goes to its presenter,
// which closes this one. If A presents B and B presents C, A.dismiss() closes both, while
// B.dismiss() and C.dismiss() close only C. With nothing to close, the completion still runs.
void UIViewController::dismiss(bool animated, Completion completion) {
    if (!presented_) {
        if (auto presenter = presentingViewController()) presenter->dismiss(animated, std::move(completion));
        else if (completion) completion();
        return;
    }
    // These two pointers keep both ends alive while callbacks run and the links between them are
    // cut.
    auto self = shared_from_this();
    auto gone = presented_;
    const bool fullScreen = gone->style_ == UIModalPresentationStyle::fullScreen;
    gone->beginAppearance(false, animated);
    if (fullScreen) beginAppearance(true, animated);
    gone->removePresentation();
    gone->endAppearance(animated);
    if (fullScreen) endAppearance(animated);
    // Unlink the whole chain presented from here.
    for (auto c = gone; c;) {
        // The next controller is held before its link is cut, since that link may be its last
        // owner. Clearing presenting_ matters too: present() refuses a controller that still has a
        // presenter.
        auto next = c->presented_;
        c->presented_.reset();
        c->presenting_.reset();
        c = next;
    }
    presented_.reset();
    // Runs after the unlinking, so the completion can present another controller from here at
    // once.
    if (completion) completion();
}

bool UIViewController::accessibilityPerformEscape() {
    return closeIfPresented([this] { dismiss(true); });
}

bool UIViewController::closeIfPresented(const std::function<void()>& close) {
    if (!presentingViewController()) return false;
    // Closing may release the last other reference to this controller, which must outlive the
    // call.
    auto keep = shared_from_this();
    close();
    return true;
}

// MARK: Segues

void UIViewController::performSegue(const std::string& identifier, std::any sender) {
    // No storyboard and an unknown identifier end the same way, in the exception below.
    auto board = storyboard();
    auto segue = board ? board->makeSegue(identifier, shared_from_this(), sender) : nullptr;
    if (!segue)
        throw NSException(NSException::invalidArgumentException,
                          "Receiver (" + storyboardIdentifier_ + ") has no segue with identifier '" + identifier + "'");
    // Comes before perform(), so an override can configure the destination before it is shown.
    prepare(*segue, sender);
    segue->perform();
}

void UIViewController::connectSegue(const std::shared_ptr<UIControl>& control, const std::string& identifier) {
    if (!control) return;
    // The view tree owns the control and the controller owns the view, so a strong capture would
    // form a cycle and keep them all alive.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    control->addTarget([weak, identifier](UIControl& sender, UIEvent*) {
        auto self = weak.lock();
        if (!self) return;
        // The any holds exactly a shared_ptr to UIControl, so a receiver must any_cast to that
        // type, even when the control is of a subclass.
        const std::any from = std::static_pointer_cast<UIControl>(sender.shared_from_this());
        // Only this route asks shouldPerformSegue(); a direct performSegue() call goes ahead
        // without it.
        if (self->shouldPerformSegue(identifier, from)) self->performSegue(identifier, from);
    }, UIControlEvents::touchUpInside);
}
