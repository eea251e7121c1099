#pragma once

#include <memory>
#include <string>

#include "CategoryCellDelegate.h"
#include "UITableViewCell.h"

class UIButton;
class UILabel;

// A bank's row: its name, and on the selected row of a listed bank ("‣" in its name) the share button, with the
// edit button for banks other than the first three.
class CategoryCell : public UITableViewCell {
public:
    struct Outlets {
        std::weak_ptr<UILabel> categoryLabel;
        std::weak_ptr<UIButton> shareButton, editButton;
    };

    CategoryCell();
    static std::shared_ptr<CategoryCell> make(CGFloat width = 320);

    void connectOutlets(const Outlets& outlets) { outlets_ = outlets; }
    const Outlets& outlets() const { return outlets_; }
    std::shared_ptr<CategoryCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CategoryCellDelegate> d) { delegate_ = std::move(d); }
    const std::string& currentCategory() const { return currentCategory_; }
    void setCurrentCategory(std::string name);

    void awakeFromNib() override;
    void setSelected(bool selected, bool animated) override;
    void sharePressed();
    void editPressed();

private:
    Outlets outlets_;
    std::weak_ptr<CategoryCellDelegate> delegate_;
    std::string currentCategory_;
};
