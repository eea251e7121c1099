/*
 * Shows a drag handle picture in an image view that fills the control; the centre content mode
 * keeps the picture at its own size whatever the frame.
 */
#include "UITableViewCellReorderControl.h"

#include "UIBezierPath.h"
#include "UIDarkStyle.h"
#include "UIGraphicsImageRenderer.h"

UITableViewCellReorderControl::UITableViewCellReorderControl(const CGRect& frame)
    : UIView(frame), imageView_(std::make_shared<UIImageView>(defaultImage())) {
    setUserInteractionEnabled(false);
    setOpaque(false);
    imageView_->setContentMode(UIViewContentMode::center);
    addSubview(imageView_);
}

void UITableViewCellReorderControl::layoutSubviews() { imageView_->setFrame(bounds()); }

std::shared_ptr<UIImage> UITableViewCellReorderControl::defaultImage() {
    // Drawn once, on first use, and shared by later controls. The bars start at y 0, 6 and 12, the
    // last ending exactly at the image's height of 14.
    static std::shared_ptr<UIImage> image = UIGraphicsImageRenderer(CGSize{20, 14}, 2).image([](CGContext&) {
        UIDarkStyle::secondaryText.setFill();
        for (int i = 0; i < 3; ++i) UIBezierPath::roundedRect({0, 6.0 * i, 20, 2}, 1).fill();
    });
    return image;
}
