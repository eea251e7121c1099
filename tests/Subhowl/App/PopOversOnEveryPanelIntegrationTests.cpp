// Every pop-over and sheet of the app over every panel: the app's container and scenes in a window of their own on
// the test's virtual display (Xvfb), hosted as the app hosts its window, clicked and keyed as a player does. Each
// takes the clicks on it, and closes by Escape and by its own control with its picture gone, so that what the window
// shows is what is there to click.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PresetUIButton.h"
#include "SXBluetoothMIDIButton.h"
#include "StandaloneAboutController.h"
#include "StandalonePopUpMIDIController.h"
#include "StandaloneScene.h"
#include "SynthUIButton.h"
#include "TopNavButton.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UIWindowHost.h"
#include "XTestClient.h"
#include "XWindowPixels.h"

namespace {

using ViewFinder = std::function<std::shared_ptr<UIView>(ParentController&, UIViewController& top)>;

// A panel, the view a player clicks to show it, and whether it shows.
struct Panel {
    const char* name;
    ViewFinder tab;
    std::function<bool(const ParentController&)> isShown;
};

std::function<bool(const ParentController&)> showing(ChildView which) {
    return [which](const ParentController& container) {
        return which == ChildView::presetsView ? container.isPresetsPanelVisible()
                                               : !container.isPresetsPanelVisible() && container.topChildView() == which;
    };
}

// A pop-over or sheet, opened by clicking the views in turn (the later ones inside what the earlier opened).
struct Presented {
    const char* name;
    std::vector<ViewFinder> opening;
};

enum class Way { escape, ownControl };

// The first button inside `view` whose title is one of `titles`.
std::shared_ptr<UIButton> buttonTitled(const std::shared_ptr<UIView>& view, const std::vector<std::string>& titles) {
    if (!view) return nullptr;
    if (auto button = std::dynamic_pointer_cast<UIButton>(view))
        for (const auto& title : titles)
            if (button->currentTitle() == title) return button;
    for (const auto& sub : view->subviews())
        if (auto found = buttonTitled(sub, titles)) return found;
    return nullptr;
}

template <typename Getter>
ViewFinder ofContainer(Getter getter) {
    return [getter](ParentController& container, UIViewController&) -> std::shared_ptr<UIView> {
        return (container.*getter)();
    };
}

ViewFinder inside(const std::string& title) {
    return [title](ParentController&, UIViewController& top) -> std::shared_ptr<UIView> {
        return buttonTitled(top.viewIfLoaded(), {title});
    };
}

class PopOversOnEveryPanelTest : public StandaloneScene {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: run under Xvfb";
        StandaloneScene::SetUp();
        ASSERT_NE(client.display, nullptr);
        StandaloneAboutController::registerScenes();
        StandalonePopUpMIDIController::registerScene();
        writeSettings({{"firstRun", false}});
        launchApp();
        host = UIWindowHost::open(window, {.title = "Subhowl pop-overs", .parent = std::nullopt, .display = ""});
        ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return host->isMapped(); }));
        xwindow = Window(host->nativeWindow());
    }
    void TearDown() override {
        if (host) host->close();
        host.reset();
        if (!IsSkipped()) StandaloneScene::TearDown();
    }

    // What the test sent reaches the server, then the window's host takes it in a few turns of its loop.
    void deliver() {
        XSync(client.display, False);
        for (int turn = 0; turn < 3; ++turn) host->processEvents(0.01);
    }
    // Clicks the view's middle, then turns the host until `done` holds; whether it did.
    bool clickUntil(const std::shared_ptr<UIView>& view, const std::function<bool()>& done) {
        if (!view) return false;
        const CGPoint middle = view->convert(CGPoint{view->bounds().width() / 2, view->bounds().height() / 2}, nullptr);
        client.click(xwindow, int(middle.x), int(middle.y));
        return XTestClient::pumpUntil(*host, done);
    }
    bool escapeUntil(const std::function<bool()>& done) {
        client.key(xwindow, XK_Escape);
        return XTestClient::pumpUntil(*host, done);
    }
    // Whether the window shows what it holds where a pop-over or sheet was.
    ::testing::AssertionResult showsWhatItHolds(const CGRect& area) {
        return XWindowPixels::showsWhatItHolds(client, xwindow, area, [&] { host->processEvents(0.01); });
    }
    std::shared_ptr<UIViewController> top() const { return window->topViewController(); }

    XTestClient client;
    std::unique_ptr<UIWindowHost> host;
    Window xwindow = 0;
};

TEST_F(PopOversOnEveryPanelTest, EachTakesItsClicksAndClosesByEscapeAndItsOwnControlWithNothingOfItLeftOnScreen) {
    const Panel panels[] = {
        {"Main", ofContainer(&ParentController::mainButton), showing(ChildView::mainView)},
        {"More", ofContainer(&ParentController::moreButton), showing(ChildView::moreView)},
        {"Samples", ofContainer(&ParentController::sampleButton), showing(ChildView::samplesView)},
        {"About", ofContainer(&ParentController::aboutButton), showing(ChildView::aboutView)},
        {"presets", ofContainer(&ParentController::displayLabel), showing(ChildView::presetsView)},
    };
    const Presented presentations[] = {
        {"MIDI pop-over", {ofContainer(&ParentController::settingsButton)}},
        {"MIDI Tips sheet", {ofContainer(&ParentController::settingsButton), inside("MIDI Tips")}},
        {"Bluetooth sheet", {ofContainer(&ParentController::bluetoothButton)}},
        {"key settings pop-over", {ofContainer(&ParentController::configureKeyboardButton)}},
        {"keyboard info sheet", {ofContainer(&ParentController::configureKeyboardButton), inside("Info")}},
        {"velocity pop-over", {ofContainer(&ParentController::velocityButton)}},
        {"wheels pop-over", {ofContainer(&ParentController::wheelsButton)}},
        {"save pop-over", {ofContainer(&ParentController::saveButton)}},
    };
    const std::vector<std::string> closeControls{"\u2715", "Done", "Close", "Cancel"};

    for (const Panel& panel : panels) {
        ASSERT_TRUE(clickUntil(panel.tab(*container, *top()), [&] { return panel.isShown(*container); })) << panel.name;
        for (const Presented& presented : presentations) {
            for (const Way way : {Way::escape, Way::ownControl}) {
                SCOPED_TRACE(std::string(presented.name) + " on the " + panel.name + " panel, closed by " +
                             (way == Way::escape ? "Escape" : "its own control"));
                std::shared_ptr<UIViewController> under;
                for (const auto& step : presented.opening) {
                    under = top();
                    ASSERT_TRUE(clickUntil(step(*container, *under), [&] { return top() != under; })) << "it opened";
                }
                const auto opened = top();
                const auto content = opened->view();
                const CGRect covered = content->convert(content->bounds(), nullptr).intersection(window->bounds());

                // A click on it, over the panel, stays with it.
                const CGPoint corner = content->convert(CGPoint{6, 6}, nullptr);
                client.click(xwindow, int(corner.x), int(corner.y));
                deliver();
                EXPECT_EQ(top(), opened) << "a click on it";

                const auto closed = [&] { return top() == under; };
                const bool gone = way == Way::escape ? escapeUntil(closed)
                                                     : clickUntil(buttonTitled(content, closeControls), closed);
                EXPECT_TRUE(gone) << "closed";
                EXPECT_TRUE(showsWhatItHolds(covered)) << "closed";
                // What it was opened from, if anything.
                if (top() != container) {
                    ASSERT_TRUE(escapeUntil([&] { return top() == container; }));
                }
            }
        }
    }
}

}  // namespace
