/*
 * Puts one root view controller under a navigation bar. The root becomes a child through
 * adoptRoot, and loadView then stacks its view below the bar and hands the bar the root's
 * navigation item.
 */
#include "UINavigationController.h"

#include "UINavigationBar.h"
#include "UIScreen.h"

UINavigationController::UINavigationController(std::shared_ptr<UIViewController> rootViewController)
    : root_(std::move(rootViewController)) {
    // Shown as a pop-over, the container is as large as its root wants to be, and the bar.
    if (root_) {
        const CGSize wanted = root_->preferredContentSize();
        // Only a size positive both ways counts: a root wanting 300x400 makes the container
        // 300x444.
        if (wanted.width > 0 && wanted.height > 0)
            UIViewController::setPreferredContentSize({wanted.width, wanted.height + UINavigationBar::height});
    }
}

std::shared_ptr<UINavigationController> UINavigationController::make(std::shared_ptr<UIViewController> rootViewController) {
    auto navigation = std::make_shared<UINavigationController>(std::move(rootViewController));
    // Adoption calls shared_from_this, which doesn't work inside the constructor, so it waits
    // until the shared_ptr exists.
    navigation->adoptRoot();
    return navigation;
}

void UINavigationController::adoptRoot() {
    // Makes repeated calls harmless, as both make and loadView adopt the root.
    if (!root_ || root_->parent().get() == this) return;
    addChild(root_);
    root_->didMove(shared_from_this());
}

void UINavigationController::loadView() {
    // Covers a controller built without make.
    adoptRoot();
    const CGRect bounds = UIScreen::main().bounds();
    auto container = std::make_shared<UIView>(bounds);
    bar_ = std::make_shared<UINavigationBar>(CGRect(0, 0, bounds.width(), UINavigationBar::height));
    bar_->setAutoresizingMask(UIViewAutoresizing::flexibleWidth);
    setView(container);
    if (root_) {
        auto content = root_->view();
        // On a screen 480 high the content gets 436; the clamp keeps the height from going
        // negative.
        content->setFrame({0, UINavigationBar::height, bounds.width(), std::max(0.0, bounds.height() - UINavigationBar::height)});
        content->setAutoresizingMask(UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight);
        container->addSubview(content);
        bar_->setItem(root_->navigationItem());
    }
    // Added last, so the bar lies above the content where they overlap.
    container->addSubview(bar_);
}
