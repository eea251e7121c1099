#pragma once

#include <memory>
#include <string>
#include <vector>

#include "UIViewController.h"

class UIButton;

// The first-run screen over the whole window: how to play, and a button that closes it.
class IntroController : public UIViewController {
public:
    static const std::string& title();
    static const std::vector<std::string>& lines();

    void loadView() override;
    std::shared_ptr<UIButton> closeButton() const { return closeButton_.lock(); }
    void closeTapped();

private:
    std::weak_ptr<UIButton> closeButton_;
};
