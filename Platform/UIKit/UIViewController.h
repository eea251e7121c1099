#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UIEdgeInsets.h"
#include "UIResponder.h"
#include "UIView.h"

class UINavigationController;
class UINavigationItem;
class UIPopoverPresentationController;
class UIStoryboard;
class UIStoryboardSegue;
class UIWindow;

enum class UIModalPresentationStyle { automatic, fullScreen, pageSheet, formSheet, overFullScreen, popover };

// Manages one view tree: loads it on first use, tells subclasses when it appears and disappears, holds child
// controllers, and presents other controllers above itself (modally over the whole window, or as a pop-over
// next to a source rectangle, both inside the same window).
//
// Controllers live in std::shared_ptr (std::make_shared); the view's link back to its controller is weak.
class UIViewController : public UIResponder, public std::enable_shared_from_this<UIViewController> {
public:
    using Completion = std::function<void()>;

    UIViewController();
    ~UIViewController() override;

    // MARK: View
    // The view, loaded on first use: loadView() then viewDidLoad().
    std::shared_ptr<UIView> view();
    std::shared_ptr<UIView> viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadViewIfNeeded() { (void)view(); }
    // Makes the view. The base uses the storyboard scene's builder when there is one (and wakes every view it
    // made, see UIView::awakeFromNib), else a plain view of the screen's size.
    virtual void loadView();
    void setView(std::shared_ptr<UIView> view);
    // How a storyboard scene builds this controller's view tree, outlets and actions.
    void setViewBuilder(std::function<std::shared_ptr<UIView>(UIViewController&)> builder) { builder_ = std::move(builder); }

    // MARK: Lifecycle (overridden by subclasses; the base implementations do nothing)
    virtual void awakeFromNib() {}
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual bool prefersStatusBarHidden() const { return false; }
    // Margins of the view that its container covers with views of its own (a banner): the view keeps its content
    // clear of them. They are its root view's safe-area insets, from the moment it has one; a change is told to
    // viewSafeAreaInsetsDidChange() once the view is loaded; a view loaded later reads them itself.
    UIEdgeInsets additionalSafeAreaInsets() const { return additionalSafeAreaInsets_; }
    void setAdditionalSafeAreaInsets(UIEdgeInsets insets);
    virtual void viewSafeAreaInsetsDidChange() {}
    // Whether the view is on screen, between its did-appear and will-disappear calls.
    bool isVisible() const { return appearance_ == Appearance::shown; }

    const std::string& title() const { return title_; }
    void setTitle(std::string t);

    // MARK: Navigation
    // What a navigation bar shows for this controller; made on first use, titled with the controller's title.
    const std::shared_ptr<UINavigationItem>& navigationItem();
    // The navigation controller this controller is a child of, or nullptr.
    std::shared_ptr<UINavigationController> navigationController() const;

    // MARK: Children
    const std::vector<std::shared_ptr<UIViewController>>& children() const { return children_; }
    std::shared_ptr<UIViewController> parent() const { return parent_.lock(); }
    // Adds the child (calling its willMove(toParent:)); the caller adds the child's view and calls didMove.
    void addChild(const std::shared_ptr<UIViewController>& child);
    // Removes it from its parent (calling didMove(toParent: nullptr)); the caller removes the view.
    void removeFromParent();
    virtual void willMove(const std::shared_ptr<UIViewController>&) {}
    virtual void didMove(const std::shared_ptr<UIViewController>&) {}

    // MARK: Presentation
    CGSize preferredContentSize() const { return preferredContentSize_; }
    virtual void setPreferredContentSize(CGSize size);
    UIModalPresentationStyle modalPresentationStyle() const { return style_; }
    void setModalPresentationStyle(UIModalPresentationStyle style);
    // The pop-over's settings when the style is popover, else nullptr.
    std::shared_ptr<UIPopoverPresentationController> popoverPresentationController() const { return popover_; }
    std::shared_ptr<UIViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<UIViewController> presentingViewController() const { return presenting_.lock(); }
    // Presents `controller` in this controller's window (the key window when this one's view is not shown).
    // A controller that already presents one refuses another (logged, completion not called).
    void present(const std::shared_ptr<UIViewController>& controller, bool animated, Completion completion = nullptr);
    // Dismisses what this controller presents, or this controller when it is presented.
    void dismiss(bool animated, Completion completion = nullptr);
    // The user's escape (the Escape key): a presented controller closes as its Cancel or close button would. The
    // base dismisses it; a controller whose cancelling does more (tells a delegate, runs a handler) does that.
    // Returns whether it closed; a controller that is not presented does nothing.
    virtual bool accessibilityPerformEscape();

    // MARK: Storyboards and segues
    std::shared_ptr<UIStoryboard> storyboard() const { return storyboard_; }
    const std::string& storyboardIdentifier() const { return storyboardIdentifier_; }
    // Runs the storyboard's segue: makes its destination, calls prepare(for:sender:), then presents it.
    // Throws NSException (invalid argument) when there is no segue of that identifier.
    void performSegue(const std::string& identifier, std::any sender = {});
    virtual bool shouldPerformSegue(const std::string&, const std::any&) { return true; }
    virtual void prepare(UIStoryboardSegue&, const std::any&) {}
    // Wires a control of a scene to a segue: touch up inside performs it (when shouldPerformSegue agrees), with
    // the control as sender.
    void connectSegue(const std::shared_ptr<class UIControl>& control, const std::string& identifier);

    UIResponder* nextResponder() const override;

    // Appearance calls, with those of children and presented controllers (used by windows and presentation).
    void beginAppearance(bool appearing, bool animated);
    void endAppearance(bool animated);

protected:
    // For accessibilityPerformEscape: runs `close` while this controller is presented, and says whether it did.
    bool closeIfPresented(const std::function<void()>& close);

private:
    friend class UIStoryboard;
    enum class Appearance { hidden, appearing, shown, disappearing };

    std::shared_ptr<UIWindow> hostWindow() const;
    void removePresentation();

    std::shared_ptr<UIView> view_;
    std::function<std::shared_ptr<UIView>(UIViewController&)> builder_;
    Appearance appearance_ = Appearance::hidden;
    std::string title_;
    std::shared_ptr<UINavigationItem> navigationItem_;
    std::vector<std::shared_ptr<UIViewController>> children_;
    std::weak_ptr<UIViewController> parent_;
    CGSize preferredContentSize_;
    UIEdgeInsets additionalSafeAreaInsets_;
    UIModalPresentationStyle style_ = UIModalPresentationStyle::automatic;
    std::shared_ptr<UIPopoverPresentationController> popover_;
    std::shared_ptr<UIViewController> presented_;
    std::weak_ptr<UIViewController> presenting_;
    std::shared_ptr<UIView> presentationContainer_;  // what was added to the window for this presentation
    std::shared_ptr<UIStoryboard> storyboard_;  // a scene keeps its storyboard, as on the platform
    std::string storyboardIdentifier_;
};
