#pragma once

#include "UIImage.h"
#include "UIView.h"

// Shows one image placed by the content mode (scaled to fill by default). Not interactive by default.
class UIImageView : public UIView {
public:
    explicit UIImageView(const CGRect& frame = CGRect::zero());
    // Sized to the image.
    explicit UIImageView(std::shared_ptr<UIImage> image);

    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image);
    CGSize intrinsicContentSize() const override;
    void draw(const CGRect& rect) override;

    // Where the image lands in `bounds` for an image of `size` under `mode`.
    static CGRect imageRect(CGSize size, const CGRect& bounds, UIViewContentMode mode);

private:
    std::shared_ptr<UIImage> image_;
};
