/*
 * Builds a bank's row and changes its colours and buttons with the selection. setSelected reads
 * the stored name to choose the buttons, so the name has to be set before the row is selected.
 * Presses on the buttons go to the delegate, and do nothing once it is gone.
 */
#include "CategoryCell.h"

#include "CellButton.h"
#include "ScreenStyle.h"
#include "UIButton.h"
#include "UILabel.h"

CategoryCell::CategoryCell() : UITableViewCell("CategoryCell") {}

std::shared_ptr<CategoryCell> CategoryCell::make(CGFloat width) {
    auto cell = std::make_shared<CategoryCell>();
    cell->setFrame({0, 0, width, 44});
    cell->contentView()->setFrame({0, 0, width, 44});
    // At a width of 320 the label ends at 192, Edit runs from 196 to 252 and Share from 258 to
    // 314.
    auto label = std::make_shared<UILabel>(CGRect(12, 0, width - 140, 44));
    label->setFont(ScreenStyle::captionFont(18));
    cell->contentView()->addSubview(label);
    Outlets o;
    o.categoryLabel = label;
    o.editButton = makeCellButton(*cell, {width - 124, 8, 56, 28}, "Edit", &CategoryCell::editPressed);
    o.shareButton = makeCellButton(*cell, {width - 62, 8, 56, 28}, "Share", &CategoryCell::sharePressed);
    cell->connectOutlets(o);
    return cell;
}

// Changes the text only: the buttons stay as the last setSelected left them until it runs again.
void CategoryCell::setCurrentCategory(std::string name) {
    currentCategory_ = std::move(name);
    if (auto label = outlets_.categoryLabel.lock()) label->setText(currentCategory_);
}

void CategoryCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    auto clear = std::make_shared<UIView>();
    clear->setBackgroundColor(UIColor::clear());
    setSelectedBackgroundView(clear);
    if (auto label = outlets_.categoryLabel.lock()) label->setTextColor(UIColor::white(1, 1));
    if (auto share = outlets_.shareButton.lock()) share->setHidden(true);
}

void CategoryCell::setSelected(bool selected, bool animated) {
    // The base call comes first, so that the colours and hidden states set below have the last
    // word.
    UITableViewCell::setSelected(selected, animated);
    auto label = outlets_.categoryLabel.lock();
    auto share = outlets_.shareButton.lock();
    auto edit = outlets_.editButton.lock();
    if (!selected) {
        if (label) label->setTextColor(UIColor::white(0.733, 1));
        setBackgroundColor(UIColor::clear());
        if (share) share->setHidden(true);
        if (edit) edit->setHidden(true);
        return;
    }
    if (label) label->setTextColor(UIColor::white(1, 1));
    setBackgroundColor(UIColor(0.243, 0.243, 0.263, 1));
    // Only a listed bank ("‣") offers its buttons; the first three banks cannot be edited.
    if (currentCategory_.find("‣") == std::string::npos) return;
    if (share) share->setHidden(false);
    // With position 0, rfind tests only the start of the name. The space after 1 and 2 keeps
    // longer numbers out: a name starting "12 " matches none of the three and stays editable,
    // whereas "0" matches whatever follows it.
    const bool fixed = currentCategory_.rfind("0", 0) == 0 || currentCategory_.rfind("1 ", 0) == 0 ||
                       currentCategory_.rfind("2 ", 0) == 0;
    if (edit) edit->setHidden(fixed);
}

void CategoryCell::sharePressed() {
    if (auto d = delegate()) d->shareCategory();
}

void CategoryCell::editPressed() {
    if (auto d = delegate()) d->editCategory();
}
