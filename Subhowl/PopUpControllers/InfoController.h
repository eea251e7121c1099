#pragma once

#include <memory>

#include "UIViewController.h"

// The info screen: a framed content view over the whole window, and a close button.
class InfoController : public UIViewController {
public:
    InfoController();

    std::shared_ptr<UIView> moreView() const { return moreView_.lock(); }
    void setMoreView(const std::shared_ptr<UIView>& view) { moreView_ = view; }

    void viewDidLoad() override;
    void closePressed();

private:
    std::weak_ptr<UIView> moreView_;
};
