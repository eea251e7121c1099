#pragma once

#include <memory>

#include "UIImageView.h"
#include "UIView.h"

// The drag handle an editing cell shows when its row can move. The app may restyle it: its image view holds
// the handle's picture. Touches pass through it to the table, which does the dragging.
class UITableViewCellReorderControl : public UIView {
public:
    explicit UITableViewCellReorderControl(const CGRect& frame = CGRect::zero());
    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
    void layoutSubviews() override;
    // Three grey bars, as the stock handle looks.
    static std::shared_ptr<UIImage> defaultImage();

private:
    std::shared_ptr<UIImageView> imageView_;
};
