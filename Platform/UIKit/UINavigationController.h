#pragma once

#include <memory>
#include <vector>

#include "UIViewController.h"

class UINavigationBar;

// A container that shows one controller under a navigation bar carrying that controller's navigation item.
// Only a root controller is kept: nothing here pushes or pops. Make it with make(), which adopts the root as a
// child at once; a controller made with the constructor adopts it when its view loads.
class UINavigationController : public UIViewController {
public:
    explicit UINavigationController(std::shared_ptr<UIViewController> rootViewController);
    static std::shared_ptr<UINavigationController> make(std::shared_ptr<UIViewController> rootViewController);

    std::vector<std::shared_ptr<UIViewController>> viewControllers() const { return {root_}; }
    const std::shared_ptr<UIViewController>& topViewController() const { return root_; }
    // The bar, once the view is loaded.
    std::shared_ptr<UINavigationBar> navigationBar() const { return bar_; }

    void loadView() override;

private:
    void adoptRoot();

    std::shared_ptr<UIViewController> root_;
    std::shared_ptr<UINavigationBar> bar_;
};
