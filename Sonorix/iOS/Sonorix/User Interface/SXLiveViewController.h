#pragma once

#include <memory>
#include <string>

#include "UILabel.h"
#include "UIStackView.h"
#include "UIViewController.h"

namespace SonorixUI {

// A controller whose view is one vertical stack: titles, labels and any views a program adds appear one below
// another, centred, 400 points wide. Main thread only.
class SXLiveViewController : public UIViewController {
public:
    // None until the view is loaded.
    const std::shared_ptr<UIStackView>& stackView() const { return stackView_; }
    void setStackView(std::shared_ptr<UIStackView> stack) { stackView_ = std::move(stack); }

    void loadView() override;

    // Label colours are the stylist's font colour when the label is made; a later theme leaves them.
    virtual void addTitle(const std::string& text);
    // The label, so that its text can change later.
    virtual std::shared_ptr<UILabel> addLabel(const std::string& text);
    // 400 wide and as high as its frame, but at least 60. Loads the view first when it is not loaded yet.
    virtual void addView(const std::shared_ptr<UIView>& view);

private:
    std::shared_ptr<UIStackView> stackView_;
};

}  // namespace SonorixUI
