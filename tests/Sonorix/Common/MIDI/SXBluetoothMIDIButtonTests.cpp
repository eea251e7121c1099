// The Bluetooth MIDI button on an off-screen window: where its pop-over goes, how Done closes it, and when
// nothing is shown at all.
#include <gtest/gtest.h>

#include <memory>

#include "SXBTMIDICentralViewController.h"
#include "SXBluetoothMIDIButton.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UINavigationItem.h"
#include "UIPopoverPresentationController.h"
#include "UISceneFixture.h"

namespace {

class SXBluetoothMIDIButtonTests : public UISceneFixture {
protected:
    // A button in the root controller's view, touched and lifted.
    std::shared_ptr<SXBluetoothMIDIButton> placeButton(const CGRect& frame = {40, 500, 90, 40}) {
        auto button = std::make_shared<SXBluetoothMIDIButton>(frame);
        rootView()->addSubview(button);
        return button;
    }
    void tap(const UIView& view) {
        window->tap(view.convert(CGPoint{view.bounds().midX(), view.bounds().midY()}, nullptr));
    }
    std::shared_ptr<UINavigationController> shown() {
        return std::dynamic_pointer_cast<UINavigationController>(root->presentedViewController());
    }
    std::shared_ptr<SXBTMIDICentralViewController> central() {
        auto navigation = shown();
        return navigation ? std::dynamic_pointer_cast<SXBTMIDICentralViewController>(navigation->topViewController())
                          : nullptr;
    }
    // Lays the shown pop-over out, as a frame drawn on screen does.
    void layOut() { window->layoutIfNeeded(); }
};

TEST_F(SXBluetoothMIDIButtonTests, PointsAtTheButtonOrSitsOverTheCentreOfTheGivenView) {
    struct Case {
        const char* name;
        bool centred;
    };
    for (const Case& c : {Case{"at the button", false}, Case{"centred", true}}) {
        SCOPED_TRACE(c.name);
        auto button = placeButton();
        if (c.centred) button->centerPopupIn(rootView());
        tap(*button);

        auto navigation = shown();
        ASSERT_NE(navigation, nullptr);
        ASSERT_NE(central(), nullptr);
        EXPECT_EQ(navigation->modalPresentationStyle(), UIModalPresentationStyle::popover);
        auto popover = navigation->popoverPresentationController();
        EXPECT_EQ(popover->sourceView(), rootView());
        EXPECT_EQ(central()->uiViewController(), root);
        const CGRect content = popover->frameOfPresentedView();
        if (c.centred) {
            EXPECT_EQ(popover->permittedArrowDirections(), UIPopoverArrowDirection(0));
            EXPECT_EQ(popover->sourceRect(), CGRect(400, 300, 0, 0));
            EXPECT_EQ(popover->arrowDirection(), UIPopoverArrowDirection::unknown);
            EXPECT_DOUBLE_EQ(content.midX(), 400);
            EXPECT_DOUBLE_EQ(content.midY(), 300);
        } else {
            EXPECT_EQ(popover->permittedArrowDirections(), UIPopoverArrowDirection::any);
            EXPECT_EQ(popover->sourceRect(), button->frame());
            // The button sits low on the window: the pop-over stands above it, the arrow pointing down at it.
            EXPECT_EQ(popover->arrowDirection(), UIPopoverArrowDirection::down);
            EXPECT_LE(content.maxY(), button->frame().minY());
        }
        root->dismiss(false);
        button->removeFromSuperview();
    }
}

TEST_F(SXBluetoothMIDIButtonTests, DoneOnTheBarDismissesThePopOverThroughItsPresenter) {
    auto button = placeButton();
    button->centerPopupIn(rootView());
    tap(*button);
    layOut();
    auto bar = shown()->navigationBar();
    ASSERT_NE(bar->rightButton(), nullptr);
    EXPECT_EQ(bar->rightButton()->currentTitle(), "Done");
    EXPECT_EQ(bar->titleLabel()->text(), CABTMIDICentralViewController::listTitle);
    // The table tells how Bluetooth MIDI devices reach the instrument here.
    auto table = central()->tableView();
    ASSERT_EQ(table->numberOfRows(0), 2);
    EXPECT_NE(table->cellForRow(IndexPath(0, 0))->textLabel()->text().find("Bluetooth settings"), std::string::npos);

    auto list = central();
    tap(*bar->rightButton());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(list->view()->window(), nullptr);
}

TEST_F(SXBluetoothMIDIButtonTests, EveryLayoutPassInstallsAFreshWorkingDone) {
    auto button = placeButton();
    tap(*button);
    layOut();
    auto list = central();
    auto first = list->navigationItem()->rightBarButtonItem();
    ASSERT_NE(first, nullptr);

    // Another layout pass, as after a rotation.
    list->view()->setNeedsLayout();
    layOut();
    auto fresh = list->navigationItem()->rightBarButtonItem();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, first);
    EXPECT_EQ(fresh->systemItem(), UIBarButtonItem::SystemItem::done);
    EXPECT_EQ(fresh->target().get(), static_cast<void*>(list.get()));
    EXPECT_TRUE(fresh->press());
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(SXBluetoothMIDIButtonTests, PresentsNothingWithoutAControllerToPresentIt) {
    // Without a superview there is no host; inside a plain subview the host's next responder is no controller.
    auto alone = std::make_shared<SXBluetoothMIDIButton>(CGRect(0, 0, 90, 40));
    alone->touchesEnded({}, nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);

    auto box = std::make_shared<UIView>(CGRect(100, 100, 300, 200));
    rootView()->addSubview(box);
    auto nested = std::make_shared<SXBluetoothMIDIButton>(CGRect(10, 10, 90, 40));
    box->addSubview(nested);
    tap(*nested);
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // Done of a list nobody presented has nothing to dismiss.
    SXBTMIDICentralViewController orphan;
    orphan.doneAction();
}

}  // namespace
