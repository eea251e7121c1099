/*
 * Gives the cell its selected ground once the nib has loaded, then recolours the sound label, if
 * it still exists, at each selection change.
 */
#include "CollectionViewCell.h"

#include "UILabel.h"

void CollectionViewCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    auto ground = std::make_shared<UIView>(CGRect::zero());
    ground->setBackgroundColor(selectedGround);
    setSelectedBackgroundView(ground);
}

void CollectionViewCell::setSelected(bool selected) {
    UICollectionViewCell::setSelected(selected);
    if (auto label = soundLabel()) label->setTextColor(selected ? selectedText : unselectedText);
}
