#pragma once

#include <memory>

#include "NSCoder.h"
#include "UICollectionViewCell.h"

class UILabel;

// A grid cell naming one sound: selected, it shows a dark slate ground and a white name; otherwise a grey name.
class CollectionViewCell : public UICollectionViewCell {
public:
    static constexpr UIColor selectedGround{45.0 / 255, 50.0 / 255, 57.0 / 255, 1};
    static constexpr UIColor selectedText = UIColor::white(1, 1);
    static constexpr UIColor unselectedText = UIColor::white(187.0 / 255, 1);

    explicit CollectionViewCell(const CGRect& frame = CGRect::zero()) : UICollectionViewCell(frame) {}
    explicit CollectionViewCell(const NSCoder& coder) : UICollectionViewCell(coder.frame()) {}

    std::shared_ptr<UILabel> soundLabel() const { return soundLabel_.lock(); }
    void setSoundLabel(const std::shared_ptr<UILabel>& label) { soundLabel_ = label; }

    void awakeFromNib() override;
    bool isSelected() const override { return UICollectionViewCell::isSelected(); }
    void setSelected(bool selected) override;

private:
    std::weak_ptr<UILabel> soundLabel_;
};
