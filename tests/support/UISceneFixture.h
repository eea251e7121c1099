#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "DispatchQueue.h"
#include "TemporaryHome.h"
#include "UIApplication.h"
#include "UIResponder.h"
#include "UIViewAnimator.h"
#include "UIViewController.h"
#include "UIWindow.h"

// A visible 800 x 600 key window with a plain root controller, an empty main queue on a manual clock starting at 0,
// no first responder and a home of the test's own: the ground for tests that drive scenes with injected touches.
class UISceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::main().removeAll();
        UIViewAnimator::shared().resetForTesting();
        if (auto* first = UIResponder::currentFirstResponder()) first->forceResign();
        window = std::make_shared<UIWindow>(CGRect(0, 0, 800, 600));
        root = std::make_shared<UIViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        DispatchQueue::main().removeAll();
        if (auto* first = UIResponder::currentFirstResponder()) first->forceResign();
        UIApplication::shared().setKeyWindow(nullptr);
    }
    // Moves the clock on, running what falls due.
    void advance(double seconds) { DispatchQueue::main().advanceClock(seconds); }
    std::shared_ptr<UIView> rootView() { return root->view(); }

    TemporaryHome sceneHome{"ui-scene"};  // first: it outlives the window
    DispatchTestClock clock{DispatchTime{0}};
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> root;
};
