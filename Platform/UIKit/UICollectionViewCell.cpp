#include "UICollectionViewCell.h"

// The content view fills the cell from the start, so views laid into it keep their frames as the cell resizes.
UICollectionViewCell::UICollectionViewCell(const CGRect& frame)
    : UIView(frame), contentView_(std::make_shared<UIView>(CGRect(CGPoint{}, bounds().size))) {
    contentView_->setOpaque(false);
    addSubview(contentView_);
}

void UICollectionViewCell::setBackgroundView(std::shared_ptr<UIView> v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    setNeedsLayout();
}

void UICollectionViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> v) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(v);
    setNeedsLayout();
}

void UICollectionViewCell::setSelected(bool s) {
    selected_ = s;
    setNeedsLayout();
}

void UICollectionViewCell::layoutSubviews() {
    const CGRect b = bounds();
    contentView_->setFrame(b);
    // Back to front: background, selected background, content.
    size_t index = 0;
    if (backgroundView_) {
        backgroundView_->setFrame(b);
        insertSubview(backgroundView_, index++);
    }
    if (selectedBackgroundView_) {
        if (isSelected()) {
            selectedBackgroundView_->setFrame(b);
            insertSubview(selectedBackgroundView_, index++);
        } else {
            selectedBackgroundView_->removeFromSuperview();
        }
    }
}
