/*
 * Checks how view controllers load, appear, present one another and go away, by driving a window
 * with taps, Escape and visibility changes and then reading the resulting state. The usual path is
 * to build a controller, present it from the fixture's root or install it in a window, act on the
 * window, and compare the log, the top controller or a frame with fixed values. Lifecycle order is
 * read from one string list shared by the controllers or views of a test. Storyboard
 * registrations, notification observers, the application and the device are reached through static
 * accessors and outlive a test, so tests that change them put them back before they end. Callbacks
 * here capture locals by reference, which makes that cleanup matter for lifetime too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DispatchQueue.h"
#include "NSException.h"
#include "NotificationCenter.h"
#include "RenderProbe.h"
#include "UIAlertController.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UIDevice.h"
#include "UIDocumentPickerViewController.h"
#include "UIPopoverPresentationController.h"
#include "UISceneFixture.h"
#include "UIStoryboard.h"
#include "UIStoryboardSegue.h"
#include "UIWindow.h"

namespace {

// Logs its lifecycle calls into a shared list, prefixed with its name.
class LoggingController : public UIViewController {
public:
    // The log is held by reference, so the vector must outlive the controller. Several controllers
    // given the same vector yield one interleaved order.
    LoggingController(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void viewDidLoad() override { log_.push_back(name_ + " didLoad"); }
    void viewWillAppear(bool) override { log_.push_back(name_ + " willAppear"); }
    void viewDidAppear(bool) override { log_.push_back(name_ + " didAppear"); }
    void viewWillDisappear(bool) override { log_.push_back(name_ + " willDisappear"); }
    void viewDidDisappear(bool) override { log_.push_back(name_ + " didDisappear"); }
    // Called before a segue's presentation is attempted, even one that is then refused, so these
    // fields describe the latest segue performed and not what is on screen.
    void prepare(UIStoryboardSegue& segue, const std::any& sender) override {
        prepared = segue.identifier();
        preparedDestination = segue.destination();
        // The pointer form of any_cast gives null on a mismatch instead of throwing. It matches
        // the exact stored type, so a sender stored as shared_ptr<UIButton> would not count here.
        senderWasButton = std::any_cast<std::shared_ptr<UIControl>>(&sender) != nullptr;
    }
    std::string prepared;
    // Shares ownership, so the destination stays alive for the test even if nothing is presenting
    // it.
    std::shared_ptr<UIViewController> preparedDestination;
    bool senderWasButton = false;

private:
    std::string name_;
    std::vector<std::string>& log_;
};

using UIViewControllerTests = UISceneFixture;

TEST_F(UIViewControllerTests, TheViewLoadsLazilyAndAppearsWithTheWindow) {
    std::vector<std::string> log;
    auto controller = std::make_shared<LoggingController>("main", log);
    // Constructing a controller must not build its view; the first call to view() does that.
    EXPECT_FALSE(controller->isViewLoaded());
    auto child = std::make_shared<LoggingController>("child", log);
    controller->addChild(child);
    // The object expression is evaluated before the argument, so the parent's view loads first and
    // the log starts with "main didLoad", then "child didLoad".
    controller->view()->addSubview(child->view());
    child->didMove(controller);
    EXPECT_EQ(child->parent(), controller);

    auto w = std::make_shared<UIWindow>(CGRect(0, 0, 300, 200));
    w->setRootViewController(controller);
    // The root view already has the window's size before the window is shown.
    EXPECT_EQ(controller->view()->frame(), (CGRect{0, 0, 300, 200}));
    w->makeKeyAndVisible();
    w->setVisible(false);
    // Each phase runs through parent and child before the next phase starts: both get willAppear
    // before either gets didAppear, and hiding follows the same pattern.
    EXPECT_EQ(log, (std::vector<std::string>{"main didLoad", "child didLoad", "main willAppear", "child willAppear",
                                             "main didAppear", "child didAppear", "main willDisappear",
                                             "child willDisappear", "main didDisappear", "child didDisappear"}));
    // Leaving the parent must clear the link at both ends, the parent's list of children and the
    // child's parent pointer.
    child->removeFromParent();
    EXPECT_TRUE(controller->children().empty());
    EXPECT_EQ(child->parent(), nullptr);
}

TEST_F(UIViewControllerTests, APopOverIsPlacedAtItsSourceAndDismissedByATouchOutside) {
    auto button = std::make_shared<UIButton>(CGRect(100, 50, 80, 30));
    rootView()->addSubview(button);
    std::vector<std::string> log;
    auto popover = std::make_shared<LoggingController>("pop", log);
    popover->setModalPresentationStyle(UIModalPresentationStyle::popover);
    popover->setPreferredContentSize({200, 150});
    // These settings are filled in before presenting, and the same pointer is read afterwards for
    // the direction and frame that were chosen.
    auto settings = popover->popoverPresentationController();
    ASSERT_NE(settings, nullptr);
    settings->setSourceView(button);
    settings->setBackgroundColor(UIColor::blue());
    settings->setPermittedArrowDirections(UIPopoverArrowDirection::up);
    bool presented = false;
    // The completion sets a local by reference and is expected to have run by the time present
    // returns, although the presentation is animated.
    root->present(popover, true, [&] { presented = true; });

    EXPECT_TRUE(presented);
    EXPECT_EQ(root->presentedViewController(), popover);
    EXPECT_EQ(popover->presentingViewController(), root);
    EXPECT_EQ(settings->arrowDirection(), UIPopoverArrowDirection::up);
    // Below the button, centred on it, its preferred size.
    const CGRect frame = settings->frameOfPresentedView();
    EXPECT_EQ(frame.size, (CGSize{200, 150}));
    // The button spans x 100 to 180, so its middle is 140. Its bottom is 50 + 30 = 80, and the
    // arrow's length separates that edge from the content.
    EXPECT_DOUBLE_EQ(frame.midX(), 140);
    EXPECT_DOUBLE_EQ(frame.minY(), 80 + UIPopoverPresentationController::arrowLength);
    // Converting to a null view gives coordinates at the top of the view tree, so the real view
    // must sit exactly where the settings report it.
    EXPECT_EQ(popover->view()->convert(popover->view()->bounds(), nullptr), frame);
    EXPECT_EQ(log, (std::vector<std::string>{"pop didLoad", "pop willAppear", "pop didAppear"}));

    // The arrow is drawn in the background colour between the source and the content.
    auto image = RenderProbe::render(*window);
    // Three points above the content's top edge, on its centre line, falls inside the arrow and
    // outside the content itself.
    EXPECT_TRUE(RenderProbe::near(RenderProbe::pixel(*image, 140, int(frame.minY()) - 3), {0, 0, 1, 1}));

    // Growing the preferred size moves it at once; a touch inside keeps it, one outside dismisses.
    popover->setPreferredContentSize({200, 300});
    EXPECT_EQ(settings->frameOfPresentedView().size, (CGSize{200, 300}));
    // The frame was copied before the growth, yet its centre still lies inside the taller
    // pop-over, so this tap counts as inside.
    window->tap({frame.midX(), frame.midY()});
    EXPECT_EQ(root->presentedViewController(), popover);
    window->tap({700, 550});
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Dismissal has to take the view out of the tree as well as clear the link between the two
    // controllers.
    EXPECT_EQ(popover->view()->superview(), nullptr);
    EXPECT_EQ(log.back(), "pop didDisappear");
}

TEST_F(UIViewControllerTests, PopOverPlacementFallsBackToTheSideWithRoom) {
    const CGRect window{0, 0, 800, 600};
    using Dir = UIPopoverArrowDirection;
    // An arrow direction says where the arrow points, so the content lies on the opposite side of
    // the source: up means content below, left means content to the right.
    struct Case { CGRect source; Dir permitted; Dir expected; };
    // The first source ends at y 550, leaving 50 below for a content 200 high but 500 above. The
    // second leaves 10 on its left and 770 on its right; the third leaves 30 on its right and 750
    // on its left. The last permits one direction, which has room for the content above y 250.
    const Case cases[] = {
        {{100, 500, 50, 50}, Dir::any, Dir::down},   // no room below: above
        {{10, 200, 20, 20}, Dir::left | Dir::right, Dir::left},
        {{750, 200, 20, 20}, Dir::left | Dir::right, Dir::right},
        {{300, 250, 50, 50}, Dir::down, Dir::down},
    };
    for (const auto& c : cases) {
        const auto p = UIPopoverPresentationController::place({300, 200}, c.source, window, c.permitted);
        // The source's left edge differs between the cases, so printing it tells which one failed.
        EXPECT_EQ(p.arrow, c.expected) << c.source.minX();
        // Wherever the content lands, it keeps the margin from the window's edges and leaves the
        // source uncovered.
        EXPECT_TRUE(window.insetBy(UIPopoverPresentationController::margin, UIPopoverPresentationController::margin)
                        .contains(p.content));
        EXPECT_FALSE(p.content.intersects(c.source));
    }
    // Too big for anywhere: shrunk into the roomiest side.
    const auto big = UIPopoverPresentationController::place({1000, 1000}, {390, 10, 20, 20}, window, Dir::any);
    // The source leaves 10 above, 390 on either side and 600 - 30 = 570 below, so the content goes
    // below with the arrow up, and its height is cut to stay within the window.
    EXPECT_EQ(big.arrow, Dir::up);
    EXPECT_LE(big.content.maxY(), 590);
}

TEST_F(UIViewControllerTests, APopOverWithNoPermittedDirectionSitsCentredOnItsSourceWithoutAnArrow) {
    const CGRect window{0, 0, 800, 600};
    // Both sources are points without size. Centring on (400, 300) fits as it is, while centring
    // on (20, 20) would start at (-130, -80), so that content has to be moved inside the margins.
    for (const CGRect source : {CGRect{400, 300, 0, 0}, CGRect{20, 20, 0, 0}}) {
        // Zero sets no direction bit, which means no arrow is permitted, as opposed to leaving the
        // choice open.
        const auto p = UIPopoverPresentationController::place({300, 200}, source, window, UIPopoverArrowDirection(0));
        EXPECT_EQ(p.arrow, UIPopoverArrowDirection::unknown);
        EXPECT_TRUE(window.insetBy(UIPopoverPresentationController::margin, UIPopoverPresentationController::margin)
                        .contains(p.content));
        if (source.minX() == 400) {
            // Half the size is taken from the source point: 400 - 150 = 250 and 300 - 100 = 200.
            EXPECT_EQ(p.content, CGRect(250, 200, 300, 200));
        }
    }
    // A controller that takes the pop-over style in its own constructor is placed too once presented.
    struct SelfStyled : UIViewController {
        // While a constructor runs, no shared_ptr owns the object yet, so the pop-over settings
        // cannot be tied to a shared owner at this point. Placement must still work once the
        // controller is presented.
        SelfStyled() { setModalPresentationStyle(UIModalPresentationStyle::popover); }
    };
    auto styled = std::make_shared<SelfStyled>();
    styled->setPreferredContentSize({200, 100});
    styled->popoverPresentationController()->setPermittedArrowDirections(UIPopoverArrowDirection(0));
    styled->popoverPresentationController()->setSourceRect({400, 300, 0, 0});
    root->present(styled, false);
    // No source view is set, and the source rectangle alone decides the place: 400 - 100 = 300 and
    // 300 - 50 = 250.
    EXPECT_EQ(styled->popoverPresentationController()->frameOfPresentedView(), CGRect(300, 250, 200, 100));
}

TEST_F(UIViewControllerTests, StoryboardScenesAndSeguesPrepareTheirDestination) {
    std::vector<std::string> log;
    std::shared_ptr<LoggingController> made;
    // The trailing true makes this the scene that instantiateInitialViewController returns; "Save"
    // is registered without it. The factory captures locals by reference, so it must be
    // unregistered before they go.
    UIStoryboard::registerScene("Test", "Main", [&] {
        auto c = std::make_shared<LoggingController>("main", log);
        // The builder is handed its controller as a parameter. Capturing the shared pointer
        // instead would let a builder stored in the controller keep that controller alive.
        c->setViewBuilder([](UIViewController& owner) {
            auto v = std::make_shared<UIView>(CGRect(0, 0, 800, 600));
            auto button = std::make_shared<UIButton>(CGRect(10, 10, 100, 40));
            // The tag identifies this button later, when the pop-over's source view is checked.
            button->setTag(7);
            v->addSubview(button);
            owner.connectSegue(button, "SegueToSave");
            return v;
        });
        made = c;
        return c;
    }, true);
    UIStoryboard::registerScene("Test", "Save", [&] { return std::make_shared<LoggingController>("save", log); });
    // The two segues lead to the same scene and differ in their kind, so the checks below compare
    // ways of presenting and not destinations.
    UIStoryboard::registerSegue("Test", "SegueToSave", "Save", UIStoryboardSegue::Kind::popover);
    UIStoryboard::registerSegue("Test", "SegueToIntro", "Save", UIStoryboardSegue::Kind::modal);

    auto board = UIStoryboard::make("Test");
    EXPECT_EQ(board->identifiers(), (std::vector<std::string>{"Main", "Save"}));
    auto main = std::dynamic_pointer_cast<LoggingController>(board->instantiateInitialViewController());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->storyboard(), board);
    // Unknown names throw at each level, be it a scene within a board, a board or a segue, so a
    // mistyped name does not pass silently.
    EXPECT_THROW(board->instantiateViewController("Nope"), NSException);
    EXPECT_THROW(UIStoryboard::make("NoSuchBoard"), NSException);
    EXPECT_THROW(main->performSegue("NoSuchSegue"), NSException);

    // Installing the controller loads its view, which runs the builder and connects the button
    // that the next tap must hit: (50, 30) lies within x 10 to 110 and y 10 to 50.
    window->setRootViewController(main);
    window->tap({50, 30});  // the button wired to the pop-over segue
    ASSERT_NE(main->preparedDestination, nullptr);
    EXPECT_EQ(main->prepared, "SegueToSave");
    EXPECT_TRUE(main->senderWasButton);
    EXPECT_EQ(main->presentedViewController(), main->preparedDestination);
    auto popover = main->preparedDestination->popoverPresentationController();
    ASSERT_NE(popover, nullptr);
    // A segue fired by a control uses that control as the pop-over's anchor, without the test
    // setting a source view.
    EXPECT_EQ(popover->sourceView()->tag(), 7);

    // A second presentation while one is shown is refused (prepared all the same, as on the platform); after
    // dismissal a modal segue fills the window.
    auto first = main->preparedDestination;
    // Preparing replaces preparedDestination with a newly made "Save" controller, so the one on
    // screen is saved first to compare with and to dismiss.
    main->performSegue("SegueToIntro");
    EXPECT_EQ(main->presentedViewController(), first);
    first->dismiss(false);
    EXPECT_EQ(main->presentedViewController(), nullptr);
    main->performSegue("SegueToIntro", main);
    EXPECT_EQ(main->prepared, "SegueToIntro");
    EXPECT_EQ(main->presentedViewController()->view()->frame(), window->bounds());
    // The registered factories refer to this test's log and controller pointer, so they must be
    // gone before those locals are destroyed.
    UIStoryboard::unregister("Test");
}

// Logs its awakening; the first one adds a view of its own, made in code.
class WakingView : public UIView {
public:
    WakingView(std::string name, std::vector<std::string>& log, bool addsOne = false)
        : UIView(CGRect(0, 0, 10, 10)), name_(std::move(name)), log_(log), addsOne_(addsOne) {}
    void awakeFromNib() override {
        log_.push_back(name_ + " awake");
        // The added view is made with addsOne left false, so even if it were woken it would not
        // add another in turn.
        if (addsOne_) addSubview(std::make_shared<WakingView>("added", log_));
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
    bool addsOne_;
};

TEST_F(UIViewControllerTests, EveryViewASceneMakesWakesOnceBeforeItsControllerLoads) {
    std::vector<std::string> log;
    auto scene = std::make_shared<LoggingController>("scene", log);
    scene->setViewBuilder([&log](UIViewController&) {
        auto root = std::make_shared<WakingView>("root", log, true);
        auto box = std::make_shared<WakingView>("box", log);
        box->addSubview(std::make_shared<WakingView>("inner", log));
        root->addSubview(box);
        root->addSubview(std::make_shared<WakingView>("last", log));
        // Logged at the end of the builder, this entry proves that waking starts after the whole
        // tree is assembled and not as views are added.
        log.push_back("built");
        return root;
    });
    scene->loadViewIfNeeded();
    // Waking goes parent first and depth first, so "inner" comes before "last". "added" has no
    // entry: it joined the root during the waking, and a view made in code is not woken.
    EXPECT_EQ(log, (std::vector<std::string>{"built", "root awake", "box awake", "inner awake", "last awake",
                                             "scene didLoad"}));

    // A controller without a scene makes its plain view in code: nothing wakes.
    log.clear();
    auto plain = std::make_shared<LoggingController>("plain", log);
    plain->loadViewIfNeeded();
    EXPECT_EQ(log, std::vector<std::string>{"plain didLoad"});
}

TEST_F(UIViewControllerTests, AnAlertShowsItsTextsAndRunsTheChosenAction) {
    auto alert = UIAlertController::make("Restore Presets", "This replaces your presets.");
    std::vector<std::string> ran;
    alert->addAction(UIAlertAction::make("Cancel", UIAlertAction::Style::cancel, [&](UIAlertAction& a) { ran.push_back(a.title()); }));
    alert->addAction(UIAlertAction::make("Restore", UIAlertAction::Style::destructive, [&](UIAlertAction& a) {
        ran.push_back(a.title());
        // An alert's handler may present another one right away.
        auto done = UIAlertController::make("Presets Restored", std::nullopt);
        done->addAction(UIAlertAction::make("OK", UIAlertAction::Style::defaultStyle));
        // The root refuses a second presentation while one is shown, so this works because the
        // first alert has already left when its handler runs.
        root->present(done, true);
    }));
    root->present(alert, true);
    auto shown = std::dynamic_pointer_cast<UIAlertController>(window->topViewController());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->alertTitle(), "Restore Presets");
    EXPECT_EQ(shown->message(), "This replaces your presets.");
    EXPECT_EQ(shown->actionTitles(), (std::vector<std::string>{"Cancel", "Restore"}));

    // Touches off the panel do nothing; the right-hand button (side by side) runs "Restore".
    window->tap({20, 20});
    EXPECT_TRUE(ran.empty());
    auto panel = shown->view()->subviews().front();
    // The panel's frame is read in window coordinates because taps are given in them. Measuring in
    // from its lower right corner reaches the second action, "Restore", without fixing the panel's
    // size here.
    const CGRect panelFrame = panel->convert(panel->bounds(), nullptr);
    window->tap({panelFrame.maxX() - 20, panelFrame.maxY() - 10});
    EXPECT_EQ(ran, std::vector<std::string>{"Restore"});
    auto chained = std::dynamic_pointer_cast<UIAlertController>(window->topViewController());
    ASSERT_NE(chained, nullptr);
    EXPECT_EQ(chained->alertTitle(), "Presets Restored");
    // Choosing an action by title reports whether it was found and dismisses the alert, even when
    // the action has no handler as here.
    EXPECT_TRUE(chained->performAction("OK"));
    EXPECT_EQ(window->topViewController(), root);
    // Index 5 lies beyond the single action, so the call reports false.
    EXPECT_FALSE(chained->performAction(5));
}

// Escape closes what is presented on top as its Cancel would: a pop-over or a sheet goes, a picker tells its
// delegate it was cancelled, an alert runs its cancel action or the one button of a notice, and an alert that asks
// for a choice without a cancel stays. With nothing presented it does nothing.
TEST_F(UIViewControllerTests, EscapeClosesTheTopPresentationAsCancelDoes) {
    struct Picked : UIDocumentPickerDelegate {
        std::vector<std::string> calls;
        void documentPickerDidPick(UIDocumentPickerViewController&, const std::vector<std::string>&) override {
            calls.push_back("picked");
        }
        void documentPickerWasCancelled(UIDocumentPickerViewController&) override { calls.push_back("cancelled"); }
    };
    // The result tells the caller whether Escape closed something.
    EXPECT_FALSE(window->escape());
    std::vector<std::string> log, ran;
    auto logAction = [&ran](UIAlertAction& a) { ran.push_back(a.title()); };

    auto popover = std::make_shared<LoggingController>("pop", log);
    popover->setModalPresentationStyle(UIModalPresentationStyle::popover);
    root->present(popover, false);
    auto sheetOnTop = std::make_shared<LoggingController>("sheet", log);
    sheetOnTop->setModalPresentationStyle(UIModalPresentationStyle::formSheet);
    // The sheet is presented by the pop-over and not by the root, giving a chain of three. Each
    // Escape takes one link off its end.
    popover->present(sheetOnTop, false);
    EXPECT_TRUE(window->escape());
    EXPECT_EQ(window->topViewController(), popover) << "only the top one";
    EXPECT_TRUE(window->escape());
    EXPECT_EQ(window->topViewController(), root);

    auto picker = std::make_shared<UIDocumentPickerViewController>(std::vector<std::string>{"json"},
                                                                   UIDocumentPickerViewController::Mode::importMode);
    auto delegate = std::make_shared<Picked>();
    picker->setDelegate(delegate);
    root->present(picker, false);
    EXPECT_TRUE(window->escape());
    EXPECT_EQ(window->topViewController(), root);
    // The list must hold exactly one entry, so a second cancel call or a pick would fail as well.
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"cancelled"});

    // Each row gives the buttons in order, whether Escape closes the alert and which handlers run.
    // In the first row "Cancel" is chosen by its style although it comes second; in the last, two
    // choices without a cancel leave the alert up.
    const struct {
        std::vector<std::pair<std::string, UIAlertAction::Style>> buttons;
        bool closes;
        std::vector<std::string> ran;
    } alerts[] = {
        {{{"Okay", UIAlertAction::Style::defaultStyle}, {"Cancel", UIAlertAction::Style::cancel}}, true, {"Cancel"}},
        {{{"Ok", UIAlertAction::Style::defaultStyle}}, true, {"Ok"}},
        {{{"Keep", UIAlertAction::Style::defaultStyle}, {"Delete", UIAlertAction::Style::destructive}}, false, {}},
    };
    for (const auto& a : alerts) {
        SCOPED_TRACE(a.buttons.front().first);
        // One handler serves the whole table and writes to the same list, so it is emptied to keep
        // rows apart.
        ran.clear();
        auto alert = UIAlertController::make("Title", "Message");
        for (const auto& [title, style] : a.buttons) alert->addAction(UIAlertAction::make(title, style, logAction));
        root->present(alert, false);
        EXPECT_EQ(window->escape(), a.closes);
        EXPECT_EQ(window->topViewController() == root, a.closes);
        EXPECT_EQ(ran, a.ran);
        // An alert left up would make the root refuse the alert of a row added after this one.
        if (!a.closes) alert->dismiss(false);
    }
}

// A panel inside a container presents its own alerts: Escape finds them on top as it finds the root's, and a
// pop-over the root presents later is on top of them.
TEST_F(UIViewControllerTests, EscapeClosesWhatAChildControllerPresents) {
    auto panel = std::make_shared<UIViewController>();
    // The child is added, its view placed, and then it is told the move is complete, the same
    // order as in the first test.
    root->addChild(panel);
    rootView()->addSubview(panel->view());
    panel->didMove(root);
    std::vector<std::string> ran;
    auto alert = UIAlertController::make("Could Not Send Email", "Message");
    alert->addAction(UIAlertAction::make("OK", UIAlertAction::Style::cancel, [&](UIAlertAction& a) {
        ran.push_back(a.title());
    }));
    // The panel presents this, not the root, so the search for the top controller has to look into
    // children as well as along the root's own presentations.
    panel->present(alert, false);
    EXPECT_EQ(window->topViewController(), alert);

    auto popover = std::make_shared<UIViewController>();
    popover->setModalPresentationStyle(UIModalPresentationStyle::popover);
    // The root accepts this although an alert is showing, because that alert belongs to the panel
    // and the root itself presents nothing yet.
    root->present(popover, false);
    EXPECT_EQ(window->topViewController(), popover);
    EXPECT_TRUE(window->escape());
    EXPECT_EQ(window->topViewController(), alert);
    EXPECT_TRUE(window->escape());
    EXPECT_EQ(panel->presentedViewController(), nullptr);
    // The button is labelled "OK" but has the cancel style, so Escape runs its handler.
    EXPECT_EQ(ran, std::vector<std::string>{"OK"});
    EXPECT_EQ(window->topViewController(), root);
    EXPECT_FALSE(window->escape());
}

TEST_F(UIViewControllerTests, TheAppGoesToTheBackgroundWhenItsWindowIsHiddenAndBackWhenShown) {
    std::vector<std::string> posted;
    auto& center = NotificationCenter::defaultCenter();
    // The tokens are kept so that the observers can be removed at the end; they write to a local
    // list through a reference.
    std::vector<NotificationCenter::ObserverToken> tokens;
    for (const char* name : {UIApplicationWillResignActiveNotification, UIApplicationDidEnterBackgroundNotification,
                             UIApplicationWillEnterForegroundNotification, UIApplicationDidBecomeActiveNotification})
        tokens.push_back(center.addObserver(name, nullptr, [&](const Notification& n) { posted.push_back(n.name); }));
    auto& app = UIApplication::shared();
    app.windowVisibilityChanged(false);
    EXPECT_EQ(app.applicationState(), UIApplicationState::background);
    app.windowVisibilityChanged(false);  // no change, nothing posted
    // Showing the window again also returns the shared application to the active state, which is
    // how other tests expect to find it.
    app.windowVisibilityChanged(true);
    EXPECT_EQ(app.applicationState(), UIApplicationState::active);
    // Four entries in total show that the repeated hide posted nothing. Resigning comes before the
    // background, and the foreground before becoming active.
    EXPECT_EQ(posted, (std::vector<std::string>{"UIApplicationWillResignActiveNotification",
                                                "UIApplicationDidEnterBackgroundNotification",
                                                "UIApplicationWillEnterForegroundNotification",
                                                "UIApplicationDidBecomeActiveNotification"}));
    for (auto& t : tokens) center.removeObserver(t);
}

TEST_F(UIViewControllerTests, ApplicationSettingsAndOpeningURLs) {
    auto& app = UIApplication::shared();
    EXPECT_EQ(app.keyWindow(), window);
    app.setIdleTimerDisabled(true);
    EXPECT_TRUE(app.isIdleTimerDisabled());
    // The application object is shared, so the setting is put back.
    app.setIdleTimerDisabled(false);

    std::string opened;
    app.setURLOpener([&](const std::string& url) { opened = url; return true; });
    // An empty optional separates a completion that did not run from one that reported false.
    std::optional<bool> result;
    app.open("https://example.org/manual", {}, [&](bool ok) { result = ok; });
    // The main queue is drained first so that a completion queued there has run before the result
    // is read.
    DispatchQueue::main().drain();
    EXPECT_EQ(opened, "https://example.org/manual");
    EXPECT_EQ(result, true);
    // The opener refers to a local string and must not stay installed after the test.
    app.setURLOpener(nullptr);

    auto& device = UIDevice::current();
    EXPECT_EQ(device.userInterfaceIdiom(), UIUserInterfaceIdiom::pad);
    device.setUserInterfaceIdiom(UIUserInterfaceIdiom::phone);
    // The numeric value is checked too, since UIKit defines the phone idiom as 0 and code may
    // compare or store the number.
    EXPECT_EQ(int(device.userInterfaceIdiom()), 0);
    device.setUserInterfaceIdiom(UIUserInterfaceIdiom::pad);
}

}  // namespace
